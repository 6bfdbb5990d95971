// The jobs of the time-left benchmark: kinds of job that a backup or a
// restore may be, each made by a generator from a seed, with two frozen sets
// of seeds: one to tune the estimator on, and one held out, that nobody
// looks at while tuning. Changing a kind, its lengths or a seed makes a new
// benchmark, not a better figure.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace TimeLeftJobs {

enum class Kind {
    Steady,         // the same pace throughout, each percent a little uneven
    SpeedsUp,       // 2 to 8 times faster for good from 20 to 70 %: many small files, then big ones
    SlowsDown,      // 2 to 8 times slower for good from 20 to 70 %
    Gradual,        // the pace drifts steadily from start to end, up to 6 times faster or slower
    SlowLastTenth,  // the last 10 % at a quarter to a twelfth of the pace: a slow finalising step
    Bursts,         // 1 to 6 % at once, after long and uneven gaps
    HeavyTails,     // each percent's time log-normal with a spread of 1: one in a hundred ten times the usual
    ShortStalls,    // 2 to 6 pauses of 10 to 60 s
    LongStalls,     // 1 to 3 pauses of 2 to 10 minutes
    Coarse,         // reported once a minute, whatever the progress
    Long,           // 1 to 8 hours, the pace wandering slowly
};
constexpr int kKinds = 11;

struct KindInfo {
    Kind kind;
    const char* name;
    // The job's length at its own pace, in seconds, drawn evenly on a log
    // scale; stalls come on top.
    double dShortest;
    double dLongest;
    // Whether the pace changes for good: the estimator must beat the one it
    // replaced there.
    bool bPaceChanges;
};
const KindInfo& InfoOf(Kind kind);

enum class Set { Tuning, HeldOut };
constexpr int kJobsPerKind = 400;

struct Report {
    ULONGLONG nMs;
    int nPos;
};
// Where the job paused, from the generator's own record.
struct Stall {
    ULONGLONG nFromMs;
    ULONGLONG nToMs;
};
struct Job {
    std::vector<Report> reports;  // the first at 0 %, once the job is under way; the last 100, at its end
    std::vector<Stall> stalls;
    ULONGLONG nEndMs = 0;
};

// Job n of a kind in a set: the same job from every compiler and library.
Job MakeJob(Set set, Kind kind, int n);

}  // namespace TimeLeftJobs
