#include "TimeLeft.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "AccessibleNames.h"

namespace {

using Text = CAccessibleNames::Text;

// Enough progress to estimate from: less than this says more about the
// job's start-up than about its pace.
constexpr int kLeastProgress = 2;
constexpr double kLeastSeconds = 5;
// The job's pace may change for good at any step, with this chance; the
// logarithm of a new pace lies about the old one with this spread.
constexpr double kChangeChance = 0.007;
constexpr double kChangeSpread = 1.0;
// The first step is timed from the last report before the job moved, which
// may have ended a wait, or hidden a percentage not yet whole: it is as
// likely of another pace as of the same.
constexpr double kFirstChangeChance = 0.5;
// One step may be odd, far slower or quicker than its pace without changing
// it, but rarely: a step far outside the job's spread is taken for a change.
constexpr double kOddChance = 0.001;
constexpr double kOddSpread = 1.5;
// The spread assumed before the job has shown its own, and as how many
// steps it counts; the job's own forgets with each step, and a difference
// beyond this many spreads counts as no more than that.
constexpr double kPriorSpread = 0.4;
constexpr double kPriorSteps = 5;
constexpr double kSpreadKeep = 0.95;
constexpr double kSpreadClip = 5;
// The trend: the slope of the logarithmic pace over the steps of the pace
// now, when they weigh as much as this many steps; shrunk by how sure it is
// (a slope within this many standard errors of none counts for less, down
// to nothing), and followed to at most this many times the pace over the
// rest of the job: beyond the steps it was seen on, it is a guess.
constexpr int kTrendLeastSteps = 10;
constexpr double kTrendSure = 1.6;
constexpr double kMostTrend = 2;
// The guesses with and without the trend are scored on what they foretold
// at these many moves before each new one; the scores forget with each
// move, and a guess whose score is 1 + kScoreTemper times the least keeps
// e^-1 of its weight.
constexpr int kScoredLags[] = {4, 8, 16};
constexpr double kScoreKeep = 0.9;
constexpr double kScoreTemper = 0.5;
// The smoothing of the usual step and of the time it takes.
constexpr double kStepWeight = 0.3;
// Stalled: no progress for this many usual steps, plus a margin.
constexpr double kStallSteps = 5;
constexpr double kStallMarginSeconds = 10;
// Beyond this the estimate says nothing a user can use.
constexpr double kMostSeconds = 100.0 * 3600;
// A shown estimate climbs only to a text this much above itself (or above
// 10 seconds, the least estimate that has a number), only once the estimate
// is this much above all that the shown text stands for, and only once it
// has stayed there this long.
constexpr double kClimbRatio = 1.25;
constexpr double kClimbMargin = 1.15;
constexpr ULONGLONG kClimbSettleMs = 1000;
// What is shown changes at most this often.
constexpr ULONGLONG kLeastShowMs = 1000;

double Seconds(ULONGLONG nFromMs, ULONGLONG nToMs) {
    return nToMs > nFromMs ? static_cast<double>(nToMs - nFromMs) / 1000.0 : 0.0;
}

// Fills the placeholders {0}, {1}, ... of a template.
std::wstring Fill(const wchar_t* pszTemplate, std::initializer_list<std::wstring> args) {
    std::wstring text;
    for (const wchar_t* p = pszTemplate; *p != L'\0'; ++p) {
        if (p[0] == L'{' && p[1] >= L'0' && p[1] <= L'9' && p[2] == L'}') {
            const size_t n = static_cast<size_t>(p[1] - L'0');
            if (n < args.size()) text += *(args.begin() + n);
            p += 2;
        } else {
            text += *p;
        }
    }
    return text;
}

// The text of an estimate of nSeconds (as Round gives it), alone or inside
// a sentence.
std::wstring EstimateText(int nSeconds, bool bInSentence) {
    auto text = [bInSentence](Text which, std::initializer_list<std::wstring> args) {
        return Fill(CAccessibleNames::TextOf(which, bInSentence), args);
    };
    if (nSeconds < 10) return text(Text::LessThan10Seconds, {});
    if (nSeconds < 60) return text(Text::Seconds, {std::to_wstring(nSeconds)});
    const int nMinutes = nSeconds / 60;
    if (nMinutes < 60) return nMinutes == 1 ? text(Text::Minute, {}) : text(Text::Minutes, {std::to_wstring(nMinutes)});
    const int nHours = nMinutes / 60;
    const int nRest = nMinutes % 60;
    if (nRest == 0) return nHours == 1 ? text(Text::Hour, {}) : text(Text::Hours, {std::to_wstring(nHours)});
    return nHours == 1 ? text(Text::HourAndMinutes, {std::to_wstring(nRest)})
                       : text(Text::HoursAndMinutes, {std::to_wstring(nHours), std::to_wstring(nRest)});
}

// The logarithm of the normal density of x about dMean with dVariance.
double LogNormal(double x, double dMean, double dVariance) {
    const double d = x - dMean;
    return -0.5 * (d * d / dVariance + std::log(6.283185307179586 * dVariance));
}

// log(e^a + e^b), without overflow.
double LogSum(double a, double b) {
    if (a < b) std::swap(a, b);
    return a + std::log1p(std::exp(b - a));
}

// The estimates that round to nSeconds lie below this.
double RoundsFromBelow(int nSeconds) {
    if (nSeconds < 10) return 10;
    if (nSeconds < 60) return nSeconds + 5;
    if (nSeconds < 3600) return nSeconds + 30;
    return nSeconds + 150;
}

// The seconds that dPercent more take at dPace seconds per percent, growing
// by dGrowth with each percent.
double SecondsFor(double dPace, double dGrowth, double dPercent) {
    return dGrowth == 0 ? dPace * dPercent : dPace * std::expm1(dGrowth * dPercent) / dGrowth;
}

}  // namespace

void CTimeLeft::Report(int nPos, ULONGLONG nAtMs) {
    if (m_bEnded) return;
    nPos = std::clamp(nPos, 0, 100);
    // A position that goes back is a job that started again: what was
    // learnt of its pace no longer holds. A job that has not moved yet is
    // still getting ready: its pace starts when it moves.
    if (!m_bStarted || nPos < m_nLastPos || (m_nMoves == 1 && nPos == m_moves[0].nPos)) {
        m_bStarted = true;
        m_bEstimated = false;
        m_nLastPos = nPos;
        m_nLastMs = nAtMs;
        m_moves[0] = Move{nPos, nAtMs, 0, 0, 0, 0, 0};
        m_nMoves = 1;
        m_dDifferences = m_dDifferencesWeight = 0;
        m_dGrowth = m_dPaceScore = m_dTrendScore = m_dTrendWeight = 0;
        m_dTrendShift = 1;
        m_dStep = m_dStepSeconds = 0;
        m_dLeft = -1;
        m_dPace = 0;
        return;
    }
    // A clock is steady, but a report noted on one thread may be handed in
    // after a later one.
    nAtMs = std::max(nAtMs, m_nLastMs);
    m_nLastMs = nAtMs;
    const Move& previous = m_moves[m_nMoves - 1];
    const double dTook = Seconds(previous.nAtMs, nAtMs);
    const double dStallSeconds = StallSeconds();
    const double dRest = 100.0 - nPos;
    if (nPos == m_nLastPos) {
        // A report that did not move still tells that the step under way
        // has taken this long already.
        if (m_nMoves >= 2) {
            m_dLeft = Left(std::min(dTook, dStallSeconds));
            m_dPace = dRest > 0 ? m_dLeft / dRest : Pace(std::min(dTook, dStallSeconds));
        }
        return;
    }
    const int nStep = nPos - previous.nPos;
    const double dStepSeconds = std::min(dTook, dStallSeconds);
    const bool bFirst = m_dStep == 0;
    m_dStep = bFirst ? nStep : m_dStep + kStepWeight * (nStep - m_dStep);
    m_dStepSeconds = bFirst ? dStepSeconds : m_dStepSeconds + kStepWeight * (dStepSeconds - m_dStepSeconds);
    m_nLastPos = nPos;
    // Two reports in one millisecond: a step of no time, which no pace has.
    const double dLogPace = std::log(std::max(dStepSeconds, 0.001) / nStep);
    m_moves[m_nMoves] = Move{nPos, nAtMs, previous.dWork + dStepSeconds, previous.dLogPaces + dLogPace, 0, 0, 0};
    ++m_nMoves;
    Learn(dTook <= dStallSeconds);
    FollowTrend();
    m_dLeft = Left(0);
    m_dPace = dRest > 0 ? m_dLeft / dRest : Pace(0);
}

double CTimeLeft::StallSeconds() const {
    if (!(m_dPace > 0)) return kMostSeconds;
    return kStallSteps * std::max(m_dStepSeconds, m_dPace) + kStallMarginSeconds;
}

double CTimeLeft::PaceOver(int nSteps, double dUnfinished) const {
    const Move& to = m_moves[m_nMoves - 1];
    const Move& from = m_moves[m_nMoves - 1 - nSteps];
    return std::max(to.dWork - from.dWork + dUnfinished, 0.001) / (to.nPos - from.nPos);
}

double CTimeLeft::Spread() const {
    return (kPriorSteps * kPriorSpread * kPriorSpread + m_dDifferences / 2) / (kPriorSteps + m_dDifferencesWeight);
}

void CTimeLeft::Learn(bool bTells) {
    const int nSteps = m_nMoves - 1;
    const double x = m_moves[nSteps].dLogPaces - m_moves[nSteps - 1].dLogPaces;
    if (nSteps == 1) {
        m_trust[1] = 1;
        return;
    }
    // Each candidate (the last r steps before this one kept one pace)
    // foretold this step's pace, as a normal spread about their mean, or as
    // an odd step: it keeps its trust by how likely it made the step. Or
    // the pace changed just before this step, which starts a new candidate.
    const double dChance = nSteps == 2 ? kFirstChangeChance : kChangeChance;
    const double dSpread = Spread();
    double logs[kMostMoves] = {};
    double dExpected = 0;
    for (int r = 1; r < nSteps; ++r) {
        const double dMean = (m_moves[nSteps - 1].dLogPaces - m_moves[nSteps - 1 - r].dLogPaces) / r;
        dExpected += m_trust[r] * dMean;
        const double dVariance = dSpread * (1 + 1.0 / r);
        const double dLikely =
            bTells ? LogSum(std::log(1 - kOddChance) + LogNormal(x, dMean, dVariance),
                            std::log(kOddChance) + LogNormal(x, dMean, dVariance + kOddSpread * kOddSpread))
                   : 0.0;
        logs[r + 1] = m_trust[r] > 0 ? std::log(m_trust[r]) + std::log(1 - dChance) + dLikely : -HUGE_VAL;
    }
    logs[1] = std::log(dChance) + (bTells ? LogNormal(x, dExpected, dSpread + kChangeSpread * kChangeSpread) : 0.0);
    const double dMost = *std::max_element(logs + 1, logs + nSteps + 1);
    double dSum = 0;
    for (int r = 1; r <= nSteps; ++r) {
        m_trust[r] = std::exp(logs[r] - dMost);
        dSum += m_trust[r];
    }
    for (int r = 1; r <= nSteps; ++r) m_trust[r] /= dSum;

    // The spread, from the difference with the step before.
    const double dPrevious = m_moves[nSteps - 1].dLogPaces - m_moves[nSteps - 2].dLogPaces;
    const double dDifference = (x - dPrevious) * (x - dPrevious);
    m_dDifferences = kSpreadKeep * m_dDifferences + std::min(dDifference, kSpreadClip * kSpreadClip * 2 * dSpread);
    m_dDifferencesWeight = kSpreadKeep * m_dDifferencesWeight + 1;
}

void CTimeLeft::FollowTrend() {
    const int nLast = m_nMoves - 1;
    Move& last = m_moves[nLast];
    // The guesses at earlier moves, against the time the job then took.
    double dPaceErrors = 0, dTrendErrors = 0;
    int nScored = 0;
    for (int nLag : kScoredLags) {
        const int n = nLast - nLag;
        if (n < 1) break;
        const Move& from = m_moves[n];
        const double dTook = last.dWork - from.dWork;
        const double dPercent = last.nPos - from.nPos;
        if (dTook <= 0) continue;
        const double dPaceError = std::log(SecondsFor(from.dPace, 0, dPercent) / dTook);
        const double dTrendError = std::log(SecondsFor(from.dTrendPace, from.dGrowth, dPercent) / dTook);
        dPaceErrors += dPaceError * dPaceError;
        dTrendErrors += dTrendError * dTrendError;
        ++nScored;
    }
    if (nScored > 0) {
        m_dPaceScore = kScoreKeep * m_dPaceScore + dPaceErrors / nScored;
        m_dTrendScore = kScoreKeep * m_dTrendScore + dTrendErrors / nScored;
    }
    if (m_dPaceScore > 0 || m_dTrendScore > 0) {
        const double dLeast = std::min(m_dPaceScore, m_dTrendScore);
        const double dTemper = kScoreTemper * dLeast + 1e-12;
        const double dPaceWeight = std::exp(-(m_dPaceScore - dLeast) / dTemper);
        const double dTrendWeight = std::exp(-(m_dTrendScore - dLeast) / dTemper);
        m_dTrendWeight = dTrendWeight / (dPaceWeight + dTrendWeight);
    }

    // The trend: a line through the steps' logarithmic paces against the
    // middle of each step, each step weighed by the trust that it belongs
    // to the pace now: the sum of the trust in the candidates that hold it.
    double dWeights = 0, dMiddles = 0, dLogs = 0;
    double dHeld = 1;
    for (int k = nLast; k >= 1; --k) {
        const double dMiddle = (m_moves[k - 1].nPos + m_moves[k].nPos) / 2.0;
        dWeights += dHeld;
        dMiddles += dHeld * dMiddle;
        dLogs += dHeld * (m_moves[k].dLogPaces - m_moves[k - 1].dLogPaces);
        dHeld = std::max(dHeld - m_trust[nLast - k + 1], 0.0);
    }
    m_dGrowth = 0;
    m_dTrendShift = 1;
    if (dWeights >= kTrendLeastSteps) {
        const double dMiddle = dMiddles / dWeights, dLog = dLogs / dWeights;
        double dSquares = 0, dProducts = 0;
        dHeld = 1;
        for (int k = nLast; k >= 1; --k) {
            const double m = (m_moves[k - 1].nPos + m_moves[k].nPos) / 2.0 - dMiddle;
            dSquares += dHeld * m * m;
            dProducts += dHeld * m * (m_moves[k].dLogPaces - m_moves[k - 1].dLogPaces - dLog);
            dHeld = std::max(dHeld - m_trust[nLast - k + 1], 0.0);
        }
        double dGrowth = dProducts / dSquares;
        const double dUnsure = kTrendSure * kTrendSure * Spread() / dSquares;
        dGrowth *= dGrowth != 0 ? std::max(0.0, 1 - dUnsure / (dGrowth * dGrowth)) : 0;
        const double dMost = std::log(kMostTrend) / std::max(100.0 - last.nPos, 1.0);
        m_dGrowth = std::clamp(dGrowth, -dMost, dMost);
        m_dTrendShift = std::exp(m_dGrowth * (last.nPos - dMiddle));
    }
    last.dPace = Pace(0);
    last.dTrendPace = last.dPace * m_dTrendShift;
    last.dGrowth = m_dGrowth;
}

double CTimeLeft::Pace(double dUnfinished) const {
    // Weighed in logarithms, each against the whole average: a double and a
    // half count alike, and candidates that agree give exactly their pace.
    const int nSteps = m_nMoves - 1;
    const double dWhole = PaceOver(nSteps, dUnfinished);
    double dLog = 0;
    for (int r = 1; r < nSteps; ++r) {
        if (m_trust[r] > 0) dLog += m_trust[r] * std::log(PaceOver(r, dUnfinished) / dWhole);
    }
    return dWhole * std::exp(dLog);
}

double CTimeLeft::Left(double dUnfinished) const {
    const double dRest = 100.0 - m_moves[m_nMoves - 1].nPos;
    const double dLeft = dRest * Pace(dUnfinished);
    if (dRest <= 0) return dLeft;
    // The trend, as a factor on the pace without it.
    const double dTrend = m_dTrendShift * SecondsFor(1, m_dGrowth, dRest) / dRest;
    return dLeft * std::pow(dTrend, m_dTrendWeight);
}

void CTimeLeft::Complete() { m_bEnded = true; }

double CTimeLeft::Estimate(ULONGLONG nNowMs) const {
    if (!m_bStarted || m_bEnded || m_nMoves < 2) return -1;
    const Move& start = m_moves[0];
    const Move& last = m_moves[m_nMoves - 1];
    if (last.nPos - start.nPos < kLeastProgress || Seconds(start.nAtMs, last.nAtMs) < kLeastSeconds) return -1;
    if (!(m_dPace > 0)) return -1;
    // Stalled: honest to say nothing rather than "a few seconds" for minutes.
    const double dSinceMoved = Seconds(last.nAtMs, std::max(nNowMs, last.nAtMs));
    if (dSinceMoved > StallSeconds()) return -1;
    // Counting down with the clock, as far as one usual step: beyond it the
    // job is late, and the estimate waits for its next report.
    const double dLeft = m_dLeft - std::min(dSinceMoved, std::max(m_dStep, 1.0) * m_dPace);
    // Beyond this the estimate says nothing a user can use; but once one was
    // shown, a slower pace is no reason to take it away.
    if (dLeft > kMostSeconds) return m_bEstimated ? kMostSeconds : -1;
    // Never zero: the job has not said it ended.
    return std::max(dLeft, 1.0);
}

CTimeLeft::Shown CTimeLeft::Update(ULONGLONG nNowMs) {
    if (m_bEnded) {
        m_shown = {Kind::End, 0};
        return m_shown;
    }
    const double dEstimate = Estimate(nNowMs);
    Shown target;
    if (dEstimate >= 0) target = {Kind::Estimate, Round(dEstimate)};
    if (target.kind != Kind::Estimate || target.nSeconds <= m_shown.nSeconds) m_bClimbing = false;
    if (target == m_shown) return m_shown;
    if (m_bShownOnce && nNowMs - m_nShownMs < kLeastShowMs) return m_shown;
    // A climb waits until the estimate is a clear margin above all that the
    // shown text stands for: an estimate that wavers about a rounding edge
    // (89 s, 91 s) would otherwise turn "1 minute" into "2 minutes" and back.
    // And it waits until the estimate has stayed up a while: one slow step
    // that the next report shows to be odd would flash a longer time.
    if (target.kind == Kind::Estimate && m_shown.kind == Kind::Estimate && target.nSeconds > m_shown.nSeconds) {
        if (target.nSeconds < kClimbRatio * std::max(m_shown.nSeconds, 10) ||
            dEstimate < kClimbMargin * RoundsFromBelow(m_shown.nSeconds)) {
            m_bClimbing = false;
            return m_shown;
        }
        if (!m_bClimbing) {
            m_bClimbing = true;
            m_nClimbingMs = nNowMs;
        }
        if (nNowMs - m_nClimbingMs < kClimbSettleMs) return m_shown;
    }
    m_shown = target;
    m_nShownMs = nNowMs;
    m_bShownOnce = true;
    if (target.kind == Kind::Estimate) m_bEstimated = true;
    return m_shown;
}

int CTimeLeft::Round(double dSeconds) {
    if (dSeconds < 10) return 0;
    if (dSeconds < 55) return static_cast<int>(std::lround(dSeconds / 10)) * 10;
    if (dSeconds < 59.5 * 60) return static_cast<int>(std::lround(dSeconds / 60)) * 60;
    return static_cast<int>(std::lround(dSeconds / 300)) * 300;
}

std::wstring CTimeLeft::Text(const Shown& shown) {
    switch (shown.kind) {
    case Kind::Calculating:
        return CAccessibleNames::TextOf(Text::Calculating, false);
    case Kind::Estimate:
        return EstimateText(shown.nSeconds, false);
    case Kind::End:
        break;
    }
    return std::wstring();
}

std::wstring CTimeLeft::Tooltip(const wchar_t* pszJob, int nPos, const Shown& shown, bool bSuccess) {
    const std::wstring job = pszJob != nullptr ? pszJob : L"";
    switch (shown.kind) {
    case Kind::Calculating:
        return Fill(CAccessibleNames::TextOf(Text::TooltipCalculating, false), {job, std::to_wstring(nPos)});
    case Kind::Estimate:
        return Fill(CAccessibleNames::TextOf(Text::Tooltip, false),
                    {job, std::to_wstring(nPos), EstimateText(shown.nSeconds, true)});
    case Kind::End:
        break;
    }
    return Fill(CAccessibleNames::TextOf(bSuccess ? Text::TooltipFinished : Text::TooltipFailed, false), {job});
}
