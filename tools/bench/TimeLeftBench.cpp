// The quality of the time-left estimate: jobs of a few shapes (steady,
// slowing down, bursty, stalling), made by a generator with a fixed seed, are
// replayed on a simulated clock through our estimator (CTimeLeft) and through
// two simple ones: the job's whole average rate, and the rate between the
// last two reports. Each answers once a simulated second with what it would
// show; over the middle 80 % of each job's time we measure the mean relative
// error of what is shown against the true time left, the share of that time
// that shows no estimate, and how often the shown text climbs.
//
// The shapes and the seed are frozen: they were fixed before the estimator
// was tuned, so that the figures measure the estimator, not a fit to them.
// Runs under Wine like the other benchmarks, without a window:
//   ./dev.sh run bash -c '/usr/lib/wine/wine64 build/x64/bin/time-left-bench.exe'
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "TimeLeft.h"

namespace {

// Our own generator (splitmix64): the same numbers from every compiler and
// standard library.
class CRandom {
public:
    explicit CRandom(uint64_t nSeed) : m_nState(nSeed) {}
    uint64_t Next() {
        uint64_t z = (m_nState += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // In [0, 1).
    double Uniform() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
    double Between(double dLow, double dHigh) { return dLow + (dHigh - dLow) * Uniform(); }
    // Log-normal around 1 (median), spread sigma.
    double Spread(double dSigma) {
        const double u1 = std::max(Uniform(), 1e-12), u2 = Uniform();
        return std::exp(dSigma * std::sqrt(-2 * std::log(u1)) * std::cos(6.283185307179586 * u2));
    }

private:
    uint64_t m_nState;
};

constexpr uint64_t kSeed = 0x4B657374726C3238ULL;
constexpr int kJobsPerShape = 25;

enum class Shape { Steady, Slowing, Bursty, Stalling };
const char* NameOf(Shape shape) {
    switch (shape) {
    case Shape::Steady:
        return "steady";
    case Shape::Slowing:
        return "slowing down";
    case Shape::Bursty:
        return "bursty";
    case Shape::Stalling:
        return "stalling";
    }
    return "?";
}

struct Report {
    ULONGLONG nMs;
    int nPos;
};
struct Job {
    std::vector<Report> reports;  // the last one is 100, at the job's end
    ULONGLONG nEndMs;
};

// A job reports each whole percentage as it reaches it, as the engine does.
// Each percentage takes a time drawn for the shape; bursty jobs report
// several percentages at once, after a long gap.
Job MakeJob(Shape shape, CRandom& random) {
    Job job;
    const double dTotal = random.Between(5 * 60, 60 * 60);  // seconds, at the nominal pace
    const double dPerPercent = dTotal / 100;
    // Stalls: two pauses of 2 to 6 minutes at random places.
    const int nStall1 = static_cast<int>(random.Between(20, 50)), nStall2 = static_cast<int>(random.Between(55, 85));
    double t = random.Between(0.5, 3);  // the first report, once the job is under way
    job.reports.push_back({static_cast<ULONGLONG>(t * 1000), 0});
    int nPos = 0;
    while (nPos < 100) {
        int nStep = 1;
        double dTime = dPerPercent * random.Spread(0.15);
        switch (shape) {
        case Shape::Steady:
            break;
        case Shape::Slowing:
            if (nPos >= 50) dTime *= 3;
            break;
        case Shape::Bursty:
            nStep = 1 + static_cast<int>(random.Between(0, 6));
            dTime = nStep * dPerPercent * random.Spread(0.8);
            break;
        case Shape::Stalling:
            if (nPos == nStall1 || nPos == nStall2) dTime += random.Between(120, 360);
            break;
        }
        nPos = std::min(100, nPos + nStep);
        t += dTime;
        job.reports.push_back({static_cast<ULONGLONG>(t * 1000), nPos});
    }
    job.nEndMs = job.reports.back().nMs;
    return job;
}

// What one estimator showed over a job.
struct Score {
    double dErrorSum = 0;
    long nEstimates = 0;
    long nPoints = 0;
    long nClimbs = 0;
    void Add(const Score& other) {
        dErrorSum += other.dErrorSum;
        nEstimates += other.nEstimates;
        nPoints += other.nPoints;
        nClimbs += other.nClimbs;
    }
};

// The seconds that a shown estimate stands for.
double ValueOf(int nSeconds) { return nSeconds == 0 ? 5.0 : nSeconds; }

// The simple estimators: the rate at the last report, counted down with the
// clock, rounded as ours is; none before two reports that moved.
enum class Simple { WholeAverage, LastTwo };
double SimpleEstimate(Simple kind, const std::vector<Report>& seen, ULONGLONG nNowMs) {
    if (seen.size() < 2) return -1;
    const Report& last = seen.back();
    const Report& from = kind == Simple::WholeAverage ? seen.front() : seen[seen.size() - 2];
    if (last.nPos <= from.nPos || last.nMs <= from.nMs) return -1;
    const double dRate = (last.nPos - from.nPos) / ((last.nMs - from.nMs) / 1000.0);
    const double dLeft = (100 - last.nPos) / dRate - (nNowMs - last.nMs) / 1000.0;
    return std::max(dLeft, 1.0);
}

// Replays job once a simulated second; estimator 0 is ours, 1 and 2 the
// simple ones.
void Replay(const Job& job, Score scores[3]) {
    CTimeLeft ours;
    std::vector<Report> seen;
    size_t nNext = 0;
    const ULONGLONG nFrom = job.nEndMs / 10, nTo = job.nEndMs * 9 / 10;
    int lastShown[3] = {-1, -1, -1};
    for (ULONGLONG nNow = 0; nNow < job.nEndMs; nNow += 1000) {
        while (nNext < job.reports.size() && job.reports[nNext].nMs <= nNow) {
            if (job.reports[nNext].nPos >= 100) break;
            ours.Report(job.reports[nNext].nPos, job.reports[nNext].nMs);
            seen.push_back(job.reports[nNext]);
            ++nNext;
        }
        int shown[3];
        const CTimeLeft::Shown mine = ours.Update(nNow);
        shown[0] = mine.kind == CTimeLeft::Kind::Estimate ? mine.nSeconds : -1;
        for (int i = 1; i < 3; ++i) {
            const double d = SimpleEstimate(i == 1 ? Simple::WholeAverage : Simple::LastTwo, seen, nNow);
            shown[i] = d < 0 ? -1 : CTimeLeft::Round(d);
        }
        const double dTrue = (job.nEndMs - nNow) / 1000.0;
        for (int i = 0; i < 3; ++i) {
            if (nNow >= nFrom && nNow <= nTo) {
                ++scores[i].nPoints;
                if (shown[i] >= 0) {
                    ++scores[i].nEstimates;
                    scores[i].dErrorSum += std::fabs(ValueOf(shown[i]) - dTrue) / dTrue;
                }
                if (shown[i] >= 0 && lastShown[i] >= 0 && shown[i] > lastShown[i]) ++scores[i].nClimbs;
            }
            if (shown[i] >= 0) lastShown[i] = shown[i];
        }
    }
}

}  // namespace

int main() {
    const Shape shapes[] = {Shape::Steady, Shape::Slowing, Shape::Bursty, Shape::Stalling};
    const char* names[] = {"ours", "whole average", "last two"};
    std::printf("%d jobs a shape, seed 0x%llx; over the middle 80 %% of each job:\n", kJobsPerShape,
                static_cast<unsigned long long>(kSeed));
    std::printf("%-13s %-14s %10s %12s %16s\n", "shape", "estimator", "mean error", "no estimate", "climbs a job");
    CRandom random(kSeed);
    for (Shape shape : shapes) {
        Score totals[3];
        for (int n = 0; n < kJobsPerShape; ++n) {
            const Job job = MakeJob(shape, random);
            Score scores[3];
            Replay(job, scores);
            for (int i = 0; i < 3; ++i) totals[i].Add(scores[i]);
        }
        for (int i = 0; i < 3; ++i) {
            const Score& s = totals[i];
            std::printf("%-13s %-14s %9.1f%% %11.1f%% %16.1f\n", NameOf(shape), names[i],
                        s.nEstimates ? 100.0 * s.dErrorSum / s.nEstimates : 0.0,
                        s.nPoints ? 100.0 * (s.nPoints - s.nEstimates) / s.nPoints : 0.0,
                        static_cast<double>(s.nClimbs) / kJobsPerShape);
        }
    }
    return 0;
}
