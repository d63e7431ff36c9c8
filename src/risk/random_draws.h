#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

// The simulation's random numbers: a xoshiro256** engine per tile of iterations, seeded from (seed, tile) through
// SplitMix64, and our own uniform, normal (ziggurat), gamma (Marsaglia-Tsang) and Beta samplers. Standard library
// distributions are not used because their streams differ between standard libraries; these give the same numbers
// on every platform for one seed.
namespace corvalith::risk {

inline std::uint64_t splitmix64(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

class Xoshiro256
{
public:
    // The stream of one tile: a function of the run's seed and the tile's index only, never of the thread that
    // runs it, so a seeded run gives the same numbers whatever the thread count.
    Xoshiro256(std::uint64_t seed, std::uint64_t stream)
    {
        std::uint64_t mix = seed;
        const std::uint64_t seed_hash = splitmix64(mix);
        std::uint64_t state = seed_hash ^ (stream * 0xD1B54A32D192ED03ULL + 0x8CB92BA72F3D8DD7ULL);
        for (auto& word : _s)
            word = splitmix64(state);
    }

    std::uint64_t next()
    {
        const std::uint64_t result = rotl(_s[1] * 5, 7) * 9;
        const std::uint64_t t = _s[1] << 17;
        _s[2] ^= _s[0];
        _s[3] ^= _s[1];
        _s[1] ^= _s[2];
        _s[0] ^= _s[3];
        _s[2] ^= t;
        _s[3] = rotl(_s[3], 45);
        return result;
    }

    // Uniform on [0, 1) with 53 random bits.
    double uniform() { return static_cast<double>(next() >> 11) * 0x1p-53; }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::array<std::uint64_t, 4> _s{};
};

// Standard normal draws by the ziggurat method with 128 layers (Marsaglia and Tsang, in Doornik's form that takes
// the layer and the uniform from independent bits). The tables are built once.
class Ziggurat
{
public:
    static const Ziggurat& instance()
    {
        static const Ziggurat tables;
        return tables;
    }

    double draw(Xoshiro256& rng) const
    {
        for (;;) {
            const std::uint64_t bits = rng.next();
            const double u = 2.0 * (static_cast<double>(bits >> 11) * 0x1p-53) - 1.0;
            const int i = static_cast<int>(bits & 0x7F);
            if (std::fabs(u) < _ratio[i])
                return u * _x[i];
            if (i == 0)
                return tail(rng, u < 0.0);
            const double x = u * _x[i];
            const double f0 = std::exp(-0.5 * (_x[i] * _x[i] - x * x));
            const double f1 = std::exp(-0.5 * (_x[i + 1] * _x[i + 1] - x * x));
            if (f1 + rng.uniform() * (f0 - f1) < 1.0)
                return x;
        }
    }

private:
    static constexpr int LAYERS = 128;
    static constexpr double R = 3.442619855899;      // start of the tail
    static constexpr double V = 9.91256303526217e-3; // area of every layer

    Ziggurat()
    {
        double f = std::exp(-0.5 * R * R);
        _x[0] = V / f;
        _x[1] = R;
        _x[LAYERS] = 0.0;
        for (int i = 2; i < LAYERS; ++i) {
            _x[i] = std::sqrt(-2.0 * std::log(V / _x[i - 1] + f));
            f = std::exp(-0.5 * _x[i] * _x[i]);
        }
        for (int i = 0; i < LAYERS; ++i)
            _ratio[i] = _x[i + 1] / _x[i];
    }

    static double tail(Xoshiro256& rng, bool negative)
    {
        double x = 0.0;
        double y = 0.0;
        do {
            // 1 - uniform lies in (0, 1], so the logarithms stay finite.
            x = std::log(1.0 - rng.uniform()) / R;
            y = std::log(1.0 - rng.uniform());
        } while (-2.0 * y < x * x);
        return negative ? x - R : R - x;
    }

    std::array<double, LAYERS + 1> _x{};
    std::array<double, LAYERS> _ratio{};
};

// Gamma(shape, 1) by Marsaglia and Tsang's squeeze method, with the constants of one shape prepared once.
// Shapes below 1 use Gamma(shape + 1) * U^(1 / shape).
class GammaSampler
{
public:
    GammaSampler() = default;
    explicit GammaSampler(double shape)
        : _boost(shape < 1.0), _inv_shape(1.0 / shape), _d((shape < 1.0 ? shape + 1.0 : shape) - 1.0 / 3.0),
          _c(1.0 / std::sqrt(9.0 * _d))
    {
    }

    double draw(Xoshiro256& rng, const Ziggurat& normal) const
    {
        for (;;) {
            double x = 0.0;
            double v = 0.0;
            do {
                x = normal.draw(rng);
                v = 1.0 + _c * x;
            } while (v <= 0.0);
            v = v * v * v;
            const double u = rng.uniform();
            const double x2 = x * x;
            if (u < 1.0 - 0.0331 * x2 * x2 || accept_exact(u, x2, v))
                return _boost ? _d * v * std::pow(1.0 - rng.uniform(), _inv_shape) : _d * v;
        }
    }

private:
    // The exact test log(u) < x^2/2 + d (1 - v + log v), decided without logarithms where the bounds
    // 1 - 1/y <= log y <= y - 1 already settle it.
    bool accept_exact(double u, double x2, double v) const
    {
        if (u - 1.0 < 0.5 * x2 + _d * (2.0 - v - 1.0 / v))
            return true;
        if (1.0 - 1.0 / u >= 0.5 * x2)
            return false;
        return std::log(u) < 0.5 * x2 + _d * (1.0 - v + std::log(v));
    }

    bool _boost = false;
    double _inv_shape = 1.0;
    double _d = 2.0 / 3.0;
    double _c = 1.0 / std::sqrt(6.0);
};

// Beta(alpha, beta) as X / (X + Y) of two gamma draws.
class BetaSampler
{
public:
    BetaSampler() = default;
    BetaSampler(double alpha, double beta) : _x(alpha), _y(beta) {}

    double draw(Xoshiro256& rng, const Ziggurat& normal) const
    {
        const double x = _x.draw(rng, normal);
        const double y = _y.draw(rng, normal);
        const double sum = x + y;
        return sum > 0.0 ? x / sum : 0.5;
    }

private:
    GammaSampler _x, _y;
};

// Beta(alpha, beta) for alpha, beta >= 1 (a bounded, unimodal density) by rejection from a step envelope: [0, 1] is
// cut into 128 strips, a strip is chosen with probability proportional to the density's largest value on it (alias
// method), a point is drawn uniformly in the strip and accepted against the exact density. Most points are
// accepted by the strip's smallest value alone, so a draw usually costs two random numbers and no logarithm.
// The draws follow the Beta distribution exactly; only the preparation differs from the gamma route.
class BetaTable
{
public:
    static constexpr int STRIPS = 128;

    // True for the shapes this method serves (both at least 1).
    static bool serves(double alpha, double beta) { return alpha >= 1.0 && beta >= 1.0; }

    BetaTable(double alpha, double beta) : _a1(alpha - 1.0), _b1(beta - 1.0)
    {
        const double mode = alpha + beta > 2.0 ? _a1 / (alpha + beta - 2.0) : 0.5;
        std::array<double, STRIPS> high{};
        double total = 0.0;
        double left = log_density(0.0);
        for (int k = 0; k < STRIPS; ++k) {
            const double x0 = static_cast<double>(k) / STRIPS;
            const double x1 = static_cast<double>(k + 1) / STRIPS;
            const double right = log_density(x1);
            double top = std::fmax(left, right);
            if (x0 < mode && mode < x1)
                top = std::fmax(top, log_density(mode));
            // A hair above the largest value and below the smallest keeps the envelope and the squeeze on their
            // sides of the density despite rounding in its evaluation.
            top += 1e-9;
            const double bottom = std::fmin(left, right) - 1e-9;
            _log_high[k] = top;
            const double ratio = std::exp(bottom - top);
            _squeeze[k] = static_cast<float>(ratio);
            if (static_cast<double>(_squeeze[k]) > ratio)
                _squeeze[k] = std::nextafter(_squeeze[k], 0.0F);
            high[k] = std::exp(top);
            total += high[k];
            left = right;
        }
        build_alias(high, total);
    }

    template <typename Rng> double draw(Rng& rng) const
    {
        for (;;) {
            const std::uint64_t pick = rng.next();
            int k = static_cast<int>(pick >> 57);
            if (((pick >> 25) & 0xFFFFFFFFULL) >= _keep[k])
                k = _alias[k];
            const std::uint64_t point = rng.next();
            const double x = (static_cast<double>(k) + static_cast<double>(point >> 32) * 0x1p-32) / STRIPS;
            const double u = static_cast<double>(point & 0xFFFFFFFFULL) * 0x1p-32;
            if (u < static_cast<double>(_squeeze[k]))
                return x;
            if (std::log(u) + _log_high[k] < log_density(x))
                return x;
        }
    }

private:
    // log of x^(alpha-1) (1-x)^(beta-1); a zero exponent contributes nothing, even at the ends.
    double log_density(double x) const
    {
        double value = 0.0;
        if (_a1 != 0.0)
            value += _a1 * std::log(x);
        if (_b1 != 0.0)
            value += _b1 * std::log1p(-x);
        return value;
    }

    void build_alias(const std::array<double, STRIPS>& high, double total)
    {
        std::array<double, STRIPS> scaled{};
        std::vector<int> small, large;
        for (int k = 0; k < STRIPS; ++k) {
            scaled[k] = high[k] * STRIPS / total;
            _alias[k] = static_cast<std::uint8_t>(k);
            (scaled[k] < 1.0 ? small : large).push_back(k);
        }
        while (!small.empty() && !large.empty()) {
            const int s = small.back();
            small.pop_back();
            const int l = large.back();
            _keep[s] = static_cast<std::uint64_t>(scaled[s] * 0x1p32);
            _alias[s] = static_cast<std::uint8_t>(l);
            scaled[l] -= 1.0 - scaled[s];
            if (scaled[l] < 1.0) {
                large.pop_back();
                small.push_back(l);
            }
        }
        for (const int k : small)
            _keep[k] = 1ULL << 32;
        for (const int k : large)
            _keep[k] = 1ULL << 32;
    }

    double _a1, _b1;
    std::array<double, STRIPS> _log_high{};
    std::array<float, STRIPS> _squeeze{};
    std::array<std::uint64_t, STRIPS> _keep{};
    std::array<std::uint8_t, STRIPS> _alias{};
};

// Shape parameters of the PERT distribution of a three-point estimate (weight 4 on the mode): the range is taken
// as 1 when it is empty, and each shape is at least 0.001.
struct PertShape {
    double alpha = 1.0;
    double beta = 1.0;
};

inline PertShape pert_shape(double low, double mode, double high)
{
    double range = high - low;
    if (range == 0.0)
        range = 1.0;
    PertShape shape;
    shape.alpha = std::fmax(1.0 + 4.0 * (mode - low) / range, 0.001);
    shape.beta = std::fmax(1.0 + 4.0 * (high - mode) / range, 0.001);
    return shape;
}

} // namespace corvalith::risk
