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
// The recent pace forgets with this time constant, or with a few usual steps
// when the job reports more rarely, or with a share of the job's age: a long
// job's pace is judged over a longer time.
constexpr double kRecentSeconds = 60;
constexpr double kRecentSteps = 3;
constexpr double kRecentShare = 1.0;
// A change of pace: the last kChangeWindow percent (at least kChangeSteps
// steps) went this many times faster or slower than the job before them.
// The job is then judged from where the change began.
constexpr int kChangeWindow = 6;
constexpr size_t kChangeSteps = 3;
constexpr double kChangeRatio = 2.2;
// The share of the recent pace in the blend; the rest is the whole average.
constexpr double kRecentWeight = 0.3;
// The smoothing of the usual step and of the time it takes.
constexpr double kStepWeight = 0.3;
// Stalled: no progress for this many usual steps, plus a margin.
constexpr double kStallSteps = 5;
constexpr double kStallMarginSeconds = 10;
// Beyond this the estimate says nothing a user can use.
constexpr double kMostSeconds = 100.0 * 3600;
// A shown estimate climbs only to a text this much above itself (or above
// 10 seconds, the least estimate that has a number).
constexpr double kClimbRatio = 1.25;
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

}  // namespace

void CTimeLeft::Report(int nPos, ULONGLONG nAtMs) {
    if (m_bEnded) return;
    nPos = std::clamp(nPos, 0, 100);
    // A position that goes back is a job that started again: what was
    // learnt of its pace no longer holds. A job that has not moved yet is
    // still getting ready: its pace starts when it moves.
    if (!m_bStarted || nPos < m_nLastPos || (nPos == m_nStartPos && m_nLastPos == m_nStartPos)) {
        m_bStarted = true;
        m_nStartPos = m_nLastPos = nPos;
        m_nStartMs = m_nLastMs = m_nMovedMs = nAtMs;
        m_dRecentProgress = m_dRecentSeconds = m_dStep = m_dStepSeconds = 0;
        m_moves.assign(1, {nPos, nAtMs});
        return;
    }
    // A clock is steady, but a report noted on one thread may be handed in
    // after a later one.
    nAtMs = std::max(nAtMs, m_nLastMs);
    const double dSeconds = Seconds(m_nLastMs, nAtMs);
    const int nStep = nPos - m_nLastPos;
    const double dMemory =
        std::max({kRecentSeconds, kRecentSteps * m_dStepSeconds, kRecentShare * Seconds(m_nStartMs, nAtMs)});
    const double dKeep = std::exp(-dSeconds / dMemory);
    m_dRecentProgress = m_dRecentProgress * dKeep + nStep;
    m_dRecentSeconds = m_dRecentSeconds * dKeep + dSeconds;
    if (nStep > 0) {
        const double dStepSeconds = Seconds(m_nMovedMs, nAtMs);
        const bool bFirst = m_dStep == 0;
        m_dStep = bFirst ? nStep : m_dStep + kStepWeight * (nStep - m_dStep);
        m_dStepSeconds = bFirst ? dStepSeconds : m_dStepSeconds + kStepWeight * (dStepSeconds - m_dStepSeconds);
        m_nMovedMs = nAtMs;
        m_moves.push_back({nPos, nAtMs});
        FollowChangeOfPace();
    }
    m_nLastPos = nPos;
    m_nLastMs = nAtMs;
}

void CTimeLeft::FollowChangeOfPace() {
    const Move& last = m_moves.back();
    size_t w = 0;
    while (m_moves[w].nPos < last.nPos - kChangeWindow) ++w;
    const Move& from = m_moves[w];
    if (from.nPos - m_nStartPos < kChangeWindow || m_moves.size() - 1 - w < kChangeSteps) return;
    const double dWindow = Seconds(from.nAtMs, last.nAtMs), dBefore = Seconds(m_nStartMs, from.nAtMs);
    if (dWindow <= 0 || dBefore <= 0) return;
    const double dBeforeRate = (from.nPos - m_nStartPos) / dBefore;
    const double dRatio = ((last.nPos - from.nPos) / dWindow) / dBeforeRate;
    const int nDirection = dRatio >= kChangeRatio ? 1 : dRatio <= 1 / kChangeRatio ? -1 : 0;
    if (nDirection == 0) return;
    // Most steps of the window went the new pace: one long pause is a
    // stall, not a slower job, and one quick burst not a faster one.
    size_t nAlong = 0;
    for (size_t i = w + 1; i < m_moves.size(); ++i) {
        const double dSeconds = Seconds(m_moves[i - 1].nAtMs, m_moves[i].nAtMs);
        const double dStepRatio =
            dSeconds > 0 ? ((m_moves[i].nPos - m_moves[i - 1].nPos) / dSeconds) / dBeforeRate : kChangeRatio;
        if (nDirection > 0 ? dStepRatio >= kChangeRatio : dStepRatio <= 1 / kChangeRatio) ++nAlong;
    }
    if (2 * nAlong <= m_moves.size() - 1 - w) return;
    m_nStartPos = from.nPos;
    m_nStartMs = from.nAtMs;
    m_dRecentProgress = last.nPos - from.nPos;
    m_dRecentSeconds = dWindow;
    m_moves.erase(m_moves.begin(), m_moves.begin() + static_cast<std::ptrdiff_t>(w));
}

void CTimeLeft::Complete() { m_bEnded = true; }

double CTimeLeft::Estimate(ULONGLONG nNowMs) const {
    if (!m_bStarted || m_bEnded) return -1;
    const double dWholeSeconds = Seconds(m_nStartMs, m_nLastMs);
    const int nWhole = m_nLastPos - m_nStartPos;
    if (nWhole < kLeastProgress || dWholeSeconds < kLeastSeconds || m_dRecentSeconds <= 0) return -1;
    const double dRate = kRecentWeight * (m_dRecentProgress / m_dRecentSeconds) +
                         (1 - kRecentWeight) * (static_cast<double>(nWhole) / dWholeSeconds);
    if (dRate <= 0) return -1;
    // Stalled: honest to say nothing rather than "a few seconds" for minutes.
    const double dSinceMoved = Seconds(m_nMovedMs, std::max(nNowMs, m_nMovedMs));
    const double dUsualWait = std::max(m_dStepSeconds, 1.0 / dRate);
    if (dSinceMoved > kStallSteps * dUsualWait + kStallMarginSeconds) return -1;
    // Counting down with the clock, as far as one usual step: beyond it the
    // job is late, and the estimate waits for its next report.
    const double dDone = std::min(dRate * dSinceMoved, std::max(m_dStep, 1.0));
    const double dLeft = std::max(100.0 - m_nLastPos - dDone, 0.0) / dRate;
    if (dLeft > kMostSeconds) return -1;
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
    if (target == m_shown) return m_shown;
    if (m_bShownOnce && nNowMs - m_nShownMs < kLeastShowMs) return m_shown;
    if (target.kind == Kind::Estimate && m_shown.kind == Kind::Estimate && target.nSeconds > m_shown.nSeconds &&
        target.nSeconds < kClimbRatio * std::max(m_shown.nSeconds, 10)) {
        return m_shown;
    }
    m_shown = target;
    m_nShownMs = nNowMs;
    m_bShownOnce = true;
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
