#include "TimeLeftJobs.h"

#include <algorithm>
#include <cmath>

namespace TimeLeftJobs {

namespace {

// The two sets' seeds, frozen with the kinds.
constexpr uint64_t kTuningSeed = 0x54756E696E675331ULL;
constexpr uint64_t kHeldOutSeed = 0x48656C644F757432ULL;

// Our own generator (splitmix64): the same numbers from every compiler and
// standard library.
class CJobRandom {
public:
    explicit CJobRandom(uint64_t nSeed) : m_nState(nSeed) {}
    uint64_t Next() {
        uint64_t z = (m_nState += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // In [0, 1).
    double Uniform() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
    double Between(double dLow, double dHigh) { return dLow + (dHigh - dLow) * Uniform(); }
    // Evenly on a log scale.
    double LogBetween(double dLow, double dHigh) { return std::exp(Between(std::log(dLow), std::log(dHigh))); }
    int Count(int nLow, int nHigh) { return nLow + static_cast<int>(Uniform() * (nHigh - nLow + 1)); }
    double Normal() {
        const double u1 = std::max(Uniform(), 1e-12), u2 = Uniform();
        return std::sqrt(-2 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }
    // Log-normal with median 1 and spread sigma.
    double Spread(double dSigma) { return std::exp(dSigma * Normal()); }

private:
    uint64_t m_nState;
};

const KindInfo kInfos[kKinds] = {
    {Kind::Steady, "steady", 60, 3600, false},
    {Kind::SpeedsUp, "speeds up", 60, 3600, true},
    {Kind::SlowsDown, "slows down", 60, 3600, true},
    {Kind::Gradual, "gradual change", 60, 3600, true},
    {Kind::SlowLastTenth, "slow last tenth", 60, 3600, true},
    {Kind::Bursts, "bursts", 60, 3600, false},
    {Kind::HeavyTails, "heavy tails", 60, 3600, false},
    {Kind::ShortStalls, "short stalls", 60, 3600, false},
    {Kind::LongStalls, "long stalls", 60, 3600, false},
    // Once a minute says little of a job of a few minutes: these run 10
    // minutes to 3 hours.
    {Kind::Coarse, "coarse", 600, 3 * 3600, false},
    {Kind::Long, "long", 3600, 8 * 3600, false},
};

ULONGLONG MsOf(double dSeconds) { return static_cast<ULONGLONG>(std::llround(dSeconds * 1000)); }

}  // namespace

const KindInfo& InfoOf(Kind kind) { return kInfos[static_cast<int>(kind)]; }

Job MakeJob(Set set, Kind kind, int n) {
    const uint64_t nSetSeed = set == Set::Tuning ? kTuningSeed : kHeldOutSeed;
    CJobRandom random(nSetSeed ^ (static_cast<uint64_t>(static_cast<int>(kind) + 1) << 40) ^
                      (static_cast<uint64_t>(n) * 0x100000001B3ULL));
    const KindInfo& info = InfoOf(kind);
    const double dLength = random.LogBetween(info.dShortest, info.dLongest);

    // Each percent's share of the pace: how many times the usual time it takes.
    double pace[100];
    std::fill(pace, pace + 100, 1.0);
    switch (kind) {
    case Kind::SpeedsUp:
    case Kind::SlowsDown: {
        const int nChange = random.Count(20, 70);
        const double dFactor = random.LogBetween(2, 8);
        for (int p = nChange; p < 100; ++p) pace[p] = kind == Kind::SpeedsUp ? 1 / dFactor : dFactor;
        break;
    }
    case Kind::Gradual: {
        const double dEnd = random.LogBetween(1.0 / 6, 6);
        for (int p = 0; p < 100; ++p) pace[p] = std::pow(dEnd, (p + 0.5) / 100);
        break;
    }
    case Kind::SlowLastTenth: {
        const double dFactor = random.Between(4, 12);
        for (int p = 90; p < 100; ++p) pace[p] = dFactor;
        break;
    }
    case Kind::Long: {
        double dLog = 0;
        for (int p = 0; p < 100; ++p) {
            pace[p] = std::exp(dLog);
            dLog += 0.05 * random.Normal();
        }
        break;
    }
    default:
        break;
    }
    double dPaceSum = 0;
    for (double d : pace) dPaceSum += d;
    const double dPerPercent = dLength / dPaceSum;

    // Pauses, each before the work of a percent.
    double pause[100] = {};
    if (kind == Kind::ShortStalls || kind == Kind::LongStalls) {
        const bool bShort = kind == Kind::ShortStalls;
        const int nStalls = bShort ? random.Count(2, 6) : random.Count(1, 3);
        for (int i = 0; i < nStalls; ++i) {
            const int p = bShort ? random.Count(5, 94) : random.Count(10, 89);
            pause[p] += bShort ? random.Between(10, 60) : random.Between(120, 600);
        }
    }

    // The time at which each percentage is reached.
    Job job;
    double reached[101];
    double t = random.Between(0.5, 3);  // the first report, once the job is under way
    reached[0] = t;
    int nPos = 0;
    while (nPos < 100) {
        int nStep = 1;
        double dTime;
        if (kind == Kind::Bursts) {
            nStep = std::min(random.Count(1, 6), 100 - nPos);
            dTime = nStep * dPerPercent * random.Spread(0.8);
        } else if (kind == Kind::HeavyTails) {
            // Divided by the log-normal's mean, so that the length holds.
            dTime = dPerPercent * random.Spread(1.0) / std::exp(0.5);
        } else {
            dTime = pace[nPos] * dPerPercent * random.Spread(0.15);
        }
        if (pause[nPos] > 0) {
            job.stalls.push_back({MsOf(t), MsOf(t + pause[nPos])});
            t += pause[nPos];
        }
        t += dTime;
        for (int p = nPos + 1; p <= nPos + nStep; ++p) reached[p] = t;
        nPos += nStep;
        if (kind != Kind::Coarse) job.reports.push_back({MsOf(t), nPos});
    }
    job.reports.insert(job.reports.begin(), Report{MsOf(reached[0]), 0});
    job.nEndMs = MsOf(reached[100]);
    if (kind == Kind::Coarse) {
        // Whatever percentage was reached by each minute, then the end.
        for (double dAt = reached[0] + 60; dAt < reached[100]; dAt += 60) {
            int p = 0;
            while (p < 100 && reached[p + 1] <= dAt) ++p;
            job.reports.push_back({MsOf(dAt), p});
        }
        job.reports.push_back({job.nEndMs, 100});
    }
    return job;
}

}  // namespace TimeLeftJobs
