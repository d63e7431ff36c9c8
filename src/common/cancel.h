#pragma once

#include <atomic>
#include <exception>
#include <memory>

namespace corvalith {

// Thrown at a checkpoint of a run whose token was cancelled; the run's owner drops it quietly.
struct Cancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};

// Shared between whoever starts a run and the run itself. A default token can never be cancelled.
class CancelToken
{
public:
    // A token that `cancel` can stop.
    static CancelToken make() { return CancelToken(std::make_shared<std::atomic<bool>>(false)); }
    CancelToken() = default;

    void cancel() const
    {
        if (_flag)
            _flag->store(true, std::memory_order_relaxed);
    }
    bool cancelled() const { return _flag && _flag->load(std::memory_order_relaxed); }
    // Call between stages of long work.
    void checkpoint() const
    {
        if (cancelled())
            throw Cancelled();
    }

private:
    explicit CancelToken(std::shared_ptr<std::atomic<bool>> flag) : _flag(std::move(flag)) {}
    std::shared_ptr<std::atomic<bool>> _flag;
};

} // namespace corvalith
