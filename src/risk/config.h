#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

// Fixed tables of the risk engine: the trade keywords and tokens of trade classification, the trade risk factors of
// the three-point estimates, and the simulation's constants. Lists are in their meaningful order: where two
// entries could both match, the order decides.
namespace corvalith::risk {

inline constexpr std::string_view PROCUREMENT_TRADE = "PROCUREMENT";
inline constexpr std::string_view DEFAULT_TRADE = "DEFAULT";

struct TradeKeywords {
    std::string_view trade;
    std::array<std::string_view, 22> keywords; // unused slots are empty
};

// Trade -> keywords. A trade's position in this table is its rank (0 .. 9).
inline constexpr std::array<TradeKeywords, 10> TRADE_KEYWORDS{{
    {"CIVIL_UNDERGROUND",
     {"underground", "duct bank", "conduit bank", "storm", "sanitary", "water line", "utility line", "utility"}},
    {"CIVIL", {"excavat", "grading", "gravel",   "backfill", "compaction", "earthwork",    "civil",
               "grade",   "trench",  "subgrade", "paving",   "asphalt",    "concrete pad", "foundation",
               "footing", "slab",    "pour",     "formwork", "rebar",      "concrete"}},
    {"STRUCTURAL",
     {"structural", "anchor bolt", "steel", "erect", "bolt", "beam", "column", "joist", "deck", "fabricat", "iron",
      "grout"}},
    {"PIPING",
     {"piping", "pipe", "spool", "fit-up", "weld", "hydro", "pressure test", "flushing", "purge", "instrument tubing",
      "process line"}},
    {"MECHANICAL",
     {"heat exchanger", "install equip", "equipment", "pump", "compressor", "vessel", "tank", "skid", "package",
      "mechanical", "rotating", "turbine", "blower", "fan"}},
    {"ELECTRICAL",
     {"switchgear",   "cable tray",  "pull wire", "heat trace", "electrical", "conduit",     "terminate", "panel",
      "mcc",          "transformer", "grounding", "lighting",   "raceway",    "race way",    "wire",      "soft start",
      "soft starter", "light pole",  "pole",      "breaker",    "feeder",     "junction box"}},
    {"INSTRUMENTATION", {"control valve", "instrument", "dcs", "plc", "loop", "calibrat", "transmitter", "analyzer"}},
    {"INSULATION", {"insulation", "insulate", "jacketing", "cladding"}},
    {"PAINTING", {"fireproof", "painting", "paint", "coating", "blast", "primer", "prime"}},
    {"COMMISSIONING",
     {"pre-comm", "functional test", "loop check", "performance test", "system integration", "commission", "startup",
      "start-up", "megger", "energize", "flush"}},
}};

// Words that make a name read as procurement work. Trailing blanks are part of the keyword.
inline constexpr std::array<std::string_view, 25> PROCUREMENT_KEYWORDS{"bid &",
                                                                       "bid and",
                                                                       "issue subcontract",
                                                                       "issue po",
                                                                       "issue p.o",
                                                                       "award subcontract",
                                                                       "award contract",
                                                                       "award ",
                                                                       "buyout",
                                                                       "buy-out",
                                                                       "purchase",
                                                                       "procure",
                                                                       "procurement",
                                                                       "deliver",
                                                                       "delivery",
                                                                       "submittal",
                                                                       "submittals",
                                                                       "approved by",
                                                                       "shop drawing",
                                                                       "long lead",
                                                                       "lead time",
                                                                       "mobilize",
                                                                       "mobilization",
                                                                       "subcontract",
                                                                       "fabricate & deliver"};

// Words that mark field work; any of them blocks the procurement reading of a name.
inline constexpr std::array<std::string_view, 17> FIELD_VERBS{
    "install",  "erect",   "pour",      "weld", "terminate", "fit-up", "hydro", "pull wire", "wire pull",
    "backfill", "excavat", "construct", "demo", "energize",  "grout",  "set ",  "place "};

// Nouns that name a thing any trade may work on; they decide a name only when nothing more specific matches.
inline constexpr std::array<std::string_view, 3> LOW_PRIORITY_KEYWORDS{"skid", "tank", "package"};

// Activity code types whose upper-cased name contains one of these describe a trade.
inline constexpr std::array<std::string_view, 2> TRADE_CODE_TYPE_HINTS{"TRADE", "DISCIPLIN"};

// Token (searched in the upper-cased code value or resource name) -> trade, tried in this order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 17> CODE_VALUE_TRADE_MAP{{
    {"UNDERGROUND", "CIVIL_UNDERGROUND"},
    {"PROCUREMENT", "PROCUREMENT"},
    {"INSTRUMENT", "INSTRUMENTATION"},
    {"I&E", "INSTRUMENTATION"},
    {"E&I", "INSTRUMENTATION"},
    {"I & E", "INSTRUMENTATION"},
    {"ELEC", "ELECTRICAL"},
    {"PIP", "PIPING"},
    {"MECH", "MECHANICAL"},
    {"STRUCT", "STRUCTURAL"},
    {"CIVIL", "CIVIL"},
    {"INSUL", "INSULATION"},
    {"PAINT", "PAINTING"},
    {"COAT", "PAINTING"},
    {"COMMISSION", "COMMISSIONING"},
    {"STARTUP", "COMMISSIONING"},
    {"START-UP", "COMMISSIONING"},
}};

// A resource on more than this share of all activities says nothing about the trade (when generic resources are
// ignored).
inline constexpr double GENERIC_RESOURCE_FRACTION = 0.4;

struct TradeRiskFactor {
    std::string_view trade;
    double optimistic;
    double pessimistic;
    std::string_view risk_note;
};

// Trade -> optimistic and pessimistic factors of the remaining duration, and the note the estimate carries.
inline constexpr std::array<TradeRiskFactor, 12> TRADE_RISK_FACTORS{{
    {"CIVIL", 0.8, 2.0, "Earthwork highly sensitive to weather and subsurface conditions"},
    {"STRUCTURAL", 0.85, 1.7, "Steel erection risk driven by fabrication lead times and crane availability"},
    {"PIPING", 0.75, 2.25,
     "Piping most variable trade in industrial construction \u2014 weld rejection rates and fit-up complexity are "
     "primary drivers"},
    {"MECHANICAL", 0.85, 2.0, "Equipment installation risk dominated by OFE delivery schedule and rigging access"},
    {"ELECTRICAL", 0.85, 1.8, "Electrical risk driven by material availability and coordination with other trades"},
    {"INSTRUMENTATION", 0.85, 2.0,
     "Instrumentation loop completion often compressed at project end \u2014 high risk of schedule impact"},
    {"INSULATION", 0.85, 1.6, "Insulation typically late-sequence with compressed float"},
    {"PAINTING", 0.85, 1.6, "Coating application weather-sensitive"},
    {"COMMISSIONING", 0.9, 2.5,
     "Commissioning duration most frequently underestimated activity type in industrial projects"},
    {"CIVIL_UNDERGROUND", 0.75, 2.5,
     "Underground work highly sensitive to subsurface conditions and utility conflicts"},
    {"PROCUREMENT", 0.9, 1.9,
     "Procurement and material delivery -- vendor lead time, fabrication, and submittal/approval-cycle risk"},
    {"DEFAULT", 0.85, 1.75, "Standard construction risk applied"},
}};

// Least pessimistic value of a trade-derived estimate whose most likely value is under one working day.
inline constexpr double SHORT_TASK_MIN_PESSIMISTIC = 3.0;

// Range of the per-iteration productivity factor shared by a trade or correlation group.
inline constexpr std::pair<double, double> TRADE_PRODUCTIVITY_RANGE{0.7, 1.3};
// Sampled durations are rounded to multiples of this many working days ...
inline constexpr double DURATION_ROUNDING = 0.5;
// ... and are never shorter than this.
inline constexpr double MIN_SAMPLED_DURATION = 0.5;

// The longest remaining duration, lag, three-point estimate or risk impact a run accepts, in working days: close to
// four thousand years of five-day weeks, far beyond the centuries-long placeholders real exports carry. A larger
// figure is a slip of the keyboard or a corrupt export, and no date a calendar can name lies that far away.
inline constexpr double MAX_SIMULATED_DAYS = 1.0e6;

// The most iterations a run is asked for, as the Monte Carlo tab offers: time grows with them.
inline constexpr std::int64_t MAX_ITERATIONS = 100000;

} // namespace corvalith::risk
