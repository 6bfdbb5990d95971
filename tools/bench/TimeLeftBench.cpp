// The quality of the time-left estimate, on kinds of job that it was not
// tuned on (TimeLeftJobs.h): each job is replayed on a simulated clock
// through our estimator (CTimeLeft), through the one it replaced
// (CTimeLeftBefore, "before"), and through four plain ones: the whole
// average, the last interval, a moving average of progress and of time per
// report (smoothing 0.3, bias-corrected), and a time-weighted moving average
// of the seconds per percent (half-life 15 s). Each answers once a simulated
// second with what it would show; the plain ones count down from their last
// report, with no hold on climbs and no once-a-second rule. All are rounded
// as ours is.
//
// Over the middle 80 % of each job's time it measures the mean relative
// error of what is shown against the true time left, while something is
// shown; the mean |ln(shown / true)|, which weighs a double and a half alike;
// the share of time shown, also outside the pauses that the generator
// recorded; the share of time off by more than 2 times (a wrong estimate is
// worse than none); and the climbs of the shown text a job. Each job weighs
// the same, whatever its length. Ratios come with a 95 % interval from a
// paired bootstrap over the jobs.
//
// The jobs come in two frozen sets of seeds. The estimator is tuned on the
// first alone (--tuning); the second, held out and the default, is run to
// report what it does on jobs it was not tuned on:
//   ./dev.sh run bash -c '/usr/lib/wine/wine64 build/x64/bin/time-left-bench.exe --tuning'
//   ./dev.sh run bash -c '/usr/lib/wine/wine64 build/x64/bin/time-left-bench.exe'
#include <windows.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "TimeLeft.h"
#include "TimeLeftBefore.h"
#include "TimeLeftJobs.h"

namespace {

using TimeLeftJobs::Job;
using TimeLeftJobs::Kind;

// The plain estimators: an estimate at each report, counted down with the
// clock from there, rounded as ours is, with nothing held back.
enum class Method { WholeAverage, LastInterval, MovingAverage, SecondsPerPercent };

class CPlainEstimate {
public:
    explicit CPlainEstimate(Method method) : m_method(method) {}

    void Report(int nPos, ULONGLONG nAtMs) {
        if (!m_bAny) {
            m_bAny = true;
            m_nFirstPos = m_nLastPos = m_nBelowPos = nPos;
            m_nFirstMs = m_nLastMs = m_nMovedMs = m_nBelowMs = nAtMs;
            return;
        }
        const double dSeconds = (nAtMs - m_nLastMs) / 1000.0;
        const int nStep = nPos - m_nLastPos;
        if (nStep > 0) {
            // The latest report below this position.
            m_nBelowPos = m_nLastPos;
            m_nBelowMs = m_nLastMs;
        }
        // Progress and time per report, each smoothed with 0.3, and the
        // bias of starting from nothing taken out.
        m_dProgress = kSmoothing * nStep + (1 - kSmoothing) * m_dProgress;
        m_dSeconds = kSmoothing * dSeconds + (1 - kSmoothing) * m_dSeconds;
        m_dUncorrected *= 1 - kSmoothing;
        if (nStep > 0) {
            // Seconds per percent, smoothed by the time each sample took.
            const double dMoveSeconds = (nAtMs - m_nMovedMs) / 1000.0;
            const double dSample = dMoveSeconds / nStep;
            const double dWeight = 1 - std::pow(0.5, dMoveSeconds / kHalfLifeSeconds);
            m_dPerPercent = m_dPerPercent < 0 ? dSample : m_dPerPercent + dWeight * (dSample - m_dPerPercent);
            m_nMovedMs = nAtMs;
        }
        m_nLastPos = nPos;
        m_nLastMs = nAtMs;

        const int nLeft = 100 - nPos;
        double dRate = 0;
        switch (m_method) {
        case Method::WholeAverage:
            if (nAtMs > m_nFirstMs) dRate = (nPos - m_nFirstPos) / ((nAtMs - m_nFirstMs) / 1000.0);
            break;
        case Method::LastInterval:
            if (nAtMs > m_nBelowMs) dRate = (nPos - m_nBelowPos) / ((nAtMs - m_nBelowMs) / 1000.0);
            break;
        case Method::MovingAverage: {
            const double dCorrection = 1 - m_dUncorrected;
            if (m_dSeconds > 0) dRate = (m_dProgress / dCorrection) / (m_dSeconds / dCorrection);
            break;
        }
        case Method::SecondsPerPercent:
            if (m_dPerPercent > 0) dRate = 1 / m_dPerPercent;
            break;
        }
        m_dLeftAtLast = dRate > 0 ? nLeft / dRate : -1;
    }

    // The rounded seconds shown at nNowMs, or -1 for none.
    int Shown(ULONGLONG nNowMs) const {
        if (m_dLeftAtLast < 0) return -1;
        return CTimeLeft::Round(std::max(m_dLeftAtLast - (nNowMs - m_nLastMs) / 1000.0, 1.0));
    }

private:
    static constexpr double kSmoothing = 0.3;
    static constexpr double kHalfLifeSeconds = 15;

    Method m_method;
    bool m_bAny = false;
    int m_nFirstPos = 0, m_nLastPos = 0, m_nBelowPos = 0;
    ULONGLONG m_nFirstMs = 0, m_nLastMs = 0, m_nMovedMs = 0, m_nBelowMs = 0;
    double m_dProgress = 0, m_dSeconds = 0, m_dUncorrected = 1;
    double m_dPerPercent = -1;
    double m_dLeftAtLast = -1;
};

constexpr int kEstimators = 6;
constexpr int kBefore = 0, kOurs = 1, kFirstPlain = 2;
const char* const kNames[kEstimators] = {"before",        "ours",           "whole average",
                                         "last interval", "moving average", "s per % (15 s)"};

// What one estimator showed over the middle of one job, counted in seconds.
struct JobScore {
    long nPoints = 0;
    long nShown = 0;
    long nOutside = 0;  // outside the generator's pauses
    long nShownOutside = 0;
    long nOff2 = 0;
    long nClimbs = 0;
    double dErrorSum = 0;
    double dLnSum = 0;
};

// The seconds that a shown estimate stands for.
double ValueOf(int nSeconds) { return nSeconds == 0 ? 5.0 : nSeconds; }

std::array<JobScore, kEstimators> Replay(const Job& job) {
    CTimeLeftBefore before;
    CTimeLeft ours;
    CPlainEstimate plains[] = {CPlainEstimate(Method::WholeAverage), CPlainEstimate(Method::LastInterval),
                               CPlainEstimate(Method::MovingAverage), CPlainEstimate(Method::SecondsPerPercent)};
    std::array<JobScore, kEstimators> scores;
    int lastShown[kEstimators];
    std::fill(lastShown, lastShown + kEstimators, -1);
    size_t nNext = 0, nStall = 0;
    const ULONGLONG nFrom = job.nEndMs / 10, nTo = job.nEndMs * 9 / 10;
    for (ULONGLONG nNow = 0; nNow < job.nEndMs; nNow += 1000) {
        while (nNext < job.reports.size() && job.reports[nNext].nMs <= nNow && job.reports[nNext].nPos < 100) {
            const TimeLeftJobs::Report& report = job.reports[nNext++];
            before.Report(report.nPos, report.nMs);
            ours.Report(report.nPos, report.nMs);
            for (CPlainEstimate& plain : plains) plain.Report(report.nPos, report.nMs);
        }
        int shown[kEstimators];
        shown[kBefore] = before.Update(nNow);
        const CTimeLeft::Shown mine = ours.Update(nNow);
        shown[kOurs] = mine.kind == CTimeLeft::Kind::Estimate ? mine.nSeconds : -1;
        for (int i = 0; i < 4; ++i) shown[kFirstPlain + i] = plains[i].Shown(nNow);

        while (nStall < job.stalls.size() && job.stalls[nStall].nToMs <= nNow) ++nStall;
        const bool bStalled = nStall < job.stalls.size() && job.stalls[nStall].nFromMs <= nNow;
        const bool bMiddle = nNow >= nFrom && nNow <= nTo;
        const double dTrue = (job.nEndMs - nNow) / 1000.0;
        for (int i = 0; i < kEstimators; ++i) {
            JobScore& s = scores[i];
            if (bMiddle) {
                ++s.nPoints;
                if (!bStalled) ++s.nOutside;
                if (shown[i] >= 0) {
                    const double dShown = ValueOf(shown[i]);
                    ++s.nShown;
                    if (!bStalled) ++s.nShownOutside;
                    s.dErrorSum += std::fabs(dShown - dTrue) / dTrue;
                    const double dLn = std::fabs(std::log(dShown / dTrue));
                    s.dLnSum += dLn;
                    if (dLn > std::log(2.0)) ++s.nOff2;
                    if (lastShown[i] >= 0 && shown[i] > lastShown[i]) ++s.nClimbs;
                }
            }
            if (shown[i] >= 0) lastShown[i] = shown[i];
        }
    }
    return scores;
}

// An estimator's figures over some jobs (a job may be picked more than once).
struct Figures {
    double dError = 0;    // mean relative error while shown
    double dLnError = 0;  // mean |ln(shown / true)| while shown
    double dShown = 0;    // share of time shown
    double dShownOutside = 0;
    double dOff2 = 0;  // share of time off by more than 2 times
    double dClimbs = 0;
};

Figures FiguresOf(const std::vector<JobScore>& jobs, const std::vector<int>& picks) {
    // Each job's middle counts as one, whatever its length.
    double dError = 0, dLn = 0, dShown = 0, dOutside = 0, dShownOutside = 0, dOff2 = 0, dClimbs = 0;
    for (int n : picks) {
        const JobScore& s = jobs[static_cast<size_t>(n)];
        if (s.nPoints == 0) continue;
        const double dPoints = static_cast<double>(s.nPoints);
        dError += s.dErrorSum / dPoints;
        dLn += s.dLnSum / dPoints;
        dShown += s.nShown / dPoints;
        dOutside += s.nOutside / dPoints;
        dShownOutside += s.nShownOutside / dPoints;
        dOff2 += s.nOff2 / dPoints;
        dClimbs += static_cast<double>(s.nClimbs);
    }
    const double dJobs = static_cast<double>(picks.size());
    Figures f;
    f.dError = dShown > 0 ? dError / dShown : 0;
    f.dLnError = dShown > 0 ? dLn / dShown : 0;
    f.dShown = dShown / dJobs;
    f.dShownOutside = dOutside > 0 ? dShownOutside / dOutside : 0;
    f.dOff2 = dOff2 / dJobs;
    f.dClimbs = dClimbs / dJobs;
    return f;
}

// Resamples the jobs with their own generator: the same intervals on every
// run.
class CResampler {
public:
    explicit CResampler(uint64_t nSeed) : m_nState(nSeed) {}
    std::vector<int> Picks(int nJobs) {
        std::vector<int> picks(static_cast<size_t>(nJobs));
        for (int& n : picks) n = static_cast<int>(Next() % static_cast<uint64_t>(nJobs));
        return picks;
    }

private:
    uint64_t Next() {
        uint64_t z = (m_nState += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    uint64_t m_nState;
};

struct Interval {
    double dLow;
    double dHigh;
};
Interval Central95(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    return {samples[n * 25 / 1000], samples[std::min(n - 1, n * 975 / 1000)]};
}

constexpr int kResamples = 1000;

// The goal's verdict on a ratio that should stay at or below a limit: met
// when the whole interval is; "noise" when the figure is and the interval
// is not.
const char* Verdict(double dRatio, const Interval& interval, double dLimit) {
    if (interval.dHigh <= dLimit) return "yes";
    return dRatio <= dLimit ? "noise" : "no";
}

}  // namespace

int main(int argc, char** argv) {
    const bool bTuning = argc > 1 && std::strcmp(argv[1], "--tuning") == 0;
    const TimeLeftJobs::Set set = bTuning ? TimeLeftJobs::Set::Tuning : TimeLeftJobs::Set::HeldOut;
    const ULONGLONG nStartMs = ::GetTickCount64();
    std::printf("%s set, %d jobs a kind; over the middle 80 %% of each job's time:\n\n",
                bTuning ? "tuning" : "held-out", TimeLeftJobs::kJobsPerKind);
    std::printf("| kind | estimator | error | ln error | shown | shown outside stalls | off by 2x | climbs a job |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    // Ours against the goal on one kind: each ratio with its interval.
    struct Goal {
        const char* kind = "";
        int nBest = kFirstPlain;
        double dError = 0;
        Interval error{};
        double dLn = 0;
        Interval ln{};
        double dOff2 = 0, dBestOff2 = 0;
        double dClimbs = 0, dFewestClimbs = 0;
        double dShownOutside = 0;
        double dBefore = 0;
        Interval before{};
        const char* beforeVerdict = "";
    };
    std::vector<Goal> goals;
    for (int k = 0; k < TimeLeftJobs::kKinds; ++k) {
        const Kind kind = static_cast<Kind>(k);
        const TimeLeftJobs::KindInfo& info = TimeLeftJobs::InfoOf(kind);
        std::vector<JobScore> jobs[kEstimators];
        for (int n = 0; n < TimeLeftJobs::kJobsPerKind; ++n) {
            const std::array<JobScore, kEstimators> scores = Replay(TimeLeftJobs::MakeJob(set, kind, n));
            for (int i = 0; i < kEstimators; ++i) jobs[i].push_back(scores[static_cast<size_t>(i)]);
        }
        std::vector<int> all(static_cast<size_t>(TimeLeftJobs::kJobsPerKind));
        for (size_t n = 0; n < all.size(); ++n) all[n] = static_cast<int>(n);
        Figures figures[kEstimators];
        for (int i = 0; i < kEstimators; ++i) {
            figures[i] = FiguresOf(jobs[i], all);
            const Figures& f = figures[i];
            std::printf("| %s | %s | %.1f %% | %.3f | %.1f %% | %.1f %% | %.1f %% | %.1f |\n", i == 0 ? info.name : "",
                        kNames[i], 100 * f.dError, f.dLnError, 100 * f.dShown, 100 * f.dShownOutside, 100 * f.dOff2,
                        f.dClimbs);
        }
        // The best of the four plain ones on each figure.
        int nBest = kFirstPlain, nBestLn = kFirstPlain;
        double dBestOff2 = 1, dFewestClimbs = 1e9;
        for (int i = kFirstPlain; i < kEstimators; ++i) {
            if (figures[i].dError < figures[nBest].dError) nBest = i;
            if (figures[i].dLnError < figures[nBestLn].dLnError) nBestLn = i;
            dBestOff2 = std::min(dBestOff2, figures[i].dOff2);
            dFewestClimbs = std::min(dFewestClimbs, figures[i].dClimbs);
        }
        CResampler resampler(0x426F6F7473747261ULL + static_cast<uint64_t>(k));
        std::vector<double> toBest, toBestLn, toBefore;
        for (int b = 0; b < kResamples; ++b) {
            const std::vector<int> picks = resampler.Picks(TimeLeftJobs::kJobsPerKind);
            const double dOurs = FiguresOf(jobs[kOurs], picks).dError;
            toBest.push_back(dOurs / FiguresOf(jobs[nBest], picks).dError);
            toBestLn.push_back(FiguresOf(jobs[kOurs], picks).dLnError / FiguresOf(jobs[nBestLn], picks).dLnError);
            toBefore.push_back(dOurs / FiguresOf(jobs[kBefore], picks).dError);
        }
        const Figures& ours = figures[kOurs];
        Goal goal;
        goal.kind = info.name;
        goal.nBest = nBest;
        goal.dError = ours.dError / figures[nBest].dError;
        goal.error = Central95(toBest);
        goal.dLn = ours.dLnError / figures[nBestLn].dLnError;
        goal.ln = Central95(toBestLn);
        goal.dOff2 = ours.dOff2;
        goal.dBestOff2 = dBestOff2;
        goal.dClimbs = ours.dClimbs;
        goal.dFewestClimbs = dFewestClimbs;
        goal.dShownOutside = ours.dShownOutside;
        goal.dBefore = ours.dError / figures[kBefore].dError;
        goal.before = Central95(toBefore);
        // Where the pace changes for good ours must beat the one it
        // replaced; elsewhere be no worse, within the interval.
        goal.beforeVerdict = info.bPaceChanges ? (goal.before.dHigh < 1 ? "beats" : "does not beat")
                                               : (goal.before.dLow <= 1 ? "no worse" : "worse");
        goals.push_back(goal);
    }

    std::printf("\nOurs against the goal (ratios with a 95 %% interval over the jobs):\n\n");
    std::printf(
        "| kind | error / best of four | ln error / best | off by 2x (best) | climbs (fewest) | shown "
        "outside stalls | error / before |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Goal& g : goals) {
        std::printf("| %s | %.2f [%.2f, %.2f] %s (%s) | %.2f [%.2f, %.2f] | %.1f %% (%.1f) %s | %.1f (%.1f) %s ",
                    g.kind, g.dError, g.error.dLow, g.error.dHigh, Verdict(g.dError, g.error, 1.1), kNames[g.nBest],
                    g.dLn, g.ln.dLow, g.ln.dHigh, 100 * g.dOff2, 100 * g.dBestOff2,
                    g.dOff2 <= g.dBestOff2 + 0.03 ? "yes" : "no", g.dClimbs, g.dFewestClimbs,
                    g.dClimbs <= g.dFewestClimbs + 0.5 ? "yes" : "no");
        std::printf("| %.1f %% %s | %.2f [%.2f, %.2f] %s |\n", 100 * g.dShownOutside,
                    g.dShownOutside >= 0.9 ? "yes" : "no", g.dBefore, g.before.dLow, g.before.dHigh, g.beforeVerdict);
    }
    std::printf("\n(%.1f s)\n", (::GetTickCount64() - nStartMs) / 1000.0);
    return 0;
}
