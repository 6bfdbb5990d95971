/*
 * Estimates a job's seconds left from its percentage reports. Report feeds each position and time
 * into a rate since a start point and an exponentially decaying recent rate, and smooths step size
 * and spacing. FollowChangeOfPace moves the start point when the pace clearly shifts. Estimate
 * blends both rates into seconds left, or -1, and Update turns that into the shown figure, held
 * against flicker and small climbs.
 */
#include "TimeLeftBefore.h"

#include <algorithm>
#include <cmath>

#include "TimeLeft.h"

namespace {

constexpr int kLeastProgress = 2;
constexpr double kLeastSeconds = 5;
constexpr double kRecentSeconds = 60;
constexpr double kRecentSteps = 3;
constexpr double kRecentShare = 1.0;
constexpr int kChangeWindow = 6;
constexpr size_t kChangeSteps = 3;
constexpr double kChangeRatio = 2.2;
constexpr double kRecentWeight = 0.3;
constexpr double kStepWeight = 0.3;
constexpr double kStallSteps = 5;
constexpr double kStallMarginSeconds = 10;
constexpr double kMostSeconds = 100.0 * 3600;
constexpr double kClimbRatio = 1.25;
constexpr ULONGLONG kLeastShowMs = 1000;

double SecondsBetween(ULONGLONG nFromMs, ULONGLONG nToMs) {
    return nToMs > nFromMs ? static_cast<double>(nToMs - nFromMs) / 1000.0 : 0.0;
}

}  // namespace

void CTimeLeftBefore::Report(int nPos, ULONGLONG nAtMs) {
    nPos = std::clamp(nPos, 0, 100);
    // A backward move, a first report, or still no move from the start restarts everything, so the
    // start time keeps following the last report until the bar first moves.
    if (!m_bStarted || nPos < m_nLastPos || (nPos == m_nStartPos && m_nLastPos == m_nStartPos)) {
        m_bStarted = true;
        m_nStartPos = m_nLastPos = nPos;
        m_nStartMs = m_nLastMs = m_nMovedMs = nAtMs;
        m_dRecentProgress = m_dRecentSeconds = m_dStep = m_dStepSeconds = 0;
        m_moves.assign(1, {nPos, nAtMs});
        return;
    }
    nAtMs = std::max(nAtMs, m_nLastMs);
    const double dSeconds = SecondsBetween(m_nLastMs, nAtMs);
    const int nStep = nPos - m_nLastPos;
    // The recent sums forget with a time constant of at least 60 s, three usual step intervals, or
    // the whole run so far; a 60 s gap keeps exp(-1), about 37 %.
    const double dMemory =
        std::max({kRecentSeconds, kRecentSteps * m_dStepSeconds, kRecentShare * SecondsBetween(m_nStartMs, nAtMs)});
    const double dKeep = std::exp(-dSeconds / dMemory);
    m_dRecentProgress = m_dRecentProgress * dKeep + nStep;
    m_dRecentSeconds = m_dRecentSeconds * dKeep + dSeconds;
    if (nStep > 0) {
        const double dStepSeconds = SecondsBetween(m_nMovedMs, nAtMs);
        const bool bFirst = m_dStep == 0;
        // The first step is taken as is; later ones move 30 % toward the new value, e.g. a step of
        // 4 after 2 gives 2.6.
        m_dStep = bFirst ? nStep : m_dStep + kStepWeight * (nStep - m_dStep);
        m_dStepSeconds = bFirst ? dStepSeconds : m_dStepSeconds + kStepWeight * (dStepSeconds - m_dStepSeconds);
        m_nMovedMs = nAtMs;
        m_moves.push_back({nPos, nAtMs});
        FollowChangeOfPace();
    }
    m_nLastPos = nPos;
    m_nLastMs = nAtMs;
}

void CTimeLeftBefore::FollowChangeOfPace() {
    const Move& last = m_moves.back();
    size_t w = 0;
    while (m_moves[w].nPos < last.nPos - kChangeWindow) ++w;
    const Move& from = m_moves[w];
    // It needs at least 6 points before the window and 3 moves inside it.
    if (from.nPos - m_nStartPos < kChangeWindow || m_moves.size() - 1 - w < kChangeSteps) return;
    const double dWindow = SecondsBetween(from.nAtMs, last.nAtMs), dBefore = SecondsBetween(m_nStartMs, from.nAtMs);
    if (dWindow <= 0 || dBefore <= 0) return;
    const double dBeforeRate = (from.nPos - m_nStartPos) / dBefore;
    const double dRatio = ((last.nPos - from.nPos) / dWindow) / dBeforeRate;
    // With 10 % done in 100 s (0.1/s) and then 6 points in 10 s (0.6/s), the ratio is 6, a
    // speed-up.
    const int nDirection = dRatio >= kChangeRatio ? 1 : dRatio <= 1 / kChangeRatio ? -1 : 0;
    if (nDirection == 0) return;
    size_t nAlong = 0;
    for (size_t i = w + 1; i < m_moves.size(); ++i) {
        const double dSeconds = SecondsBetween(m_moves[i - 1].nAtMs, m_moves[i].nAtMs);
        const double dStepRatio =
            dSeconds > 0 ? ((m_moves[i].nPos - m_moves[i - 1].nPos) / dSeconds) / dBeforeRate : kChangeRatio;
        if (nDirection > 0 ? dStepRatio >= kChangeRatio : dStepRatio <= 1 / kChangeRatio) ++nAlong;
    }
    // More than half of the window's steps must agree before the history before it is dropped.
    if (2 * nAlong <= m_moves.size() - 1 - w) return;
    m_nStartPos = from.nPos;
    m_nStartMs = from.nAtMs;
    m_dRecentProgress = last.nPos - from.nPos;
    m_dRecentSeconds = dWindow;
    m_moves.erase(m_moves.begin(), m_moves.begin() + static_cast<std::ptrdiff_t>(w));
}

double CTimeLeftBefore::Estimate(ULONGLONG nNowMs) const {
    if (!m_bStarted) return -1;
    const double dWholeSeconds = SecondsBetween(m_nStartMs, m_nLastMs);
    const int nWhole = m_nLastPos - m_nStartPos;
    if (nWhole < kLeastProgress || dWholeSeconds < kLeastSeconds || m_dRecentSeconds <= 0) return -1;
    // The rate is 30 % recent and 70 % whole: 1.0/s recent and 20 points in 40 s give 0.65/s.
    const double dRate = kRecentWeight * (m_dRecentProgress / m_dRecentSeconds) +
                         (1 - kRecentWeight) * (static_cast<double>(nWhole) / dWholeSeconds);
    if (dRate <= 0) return -1;
    const double dSinceMoved = SecondsBetween(m_nMovedMs, std::max(nNowMs, m_nMovedMs));
    const double dUsualWait = std::max(m_dStepSeconds, 1.0 / dRate);
    // No move for five usual waits plus 10 s counts as a stall.
    if (dSinceMoved > kStallSteps * dUsualWait + kStallMarginSeconds) return -1;
    // Progress since the last move is credited, capped at one step, so the figure counts down
    // between steps: at 20 %, 2 s after a 2-point step, 1.3 points give (80 - 1.3) / 0.65 ≈ 121 s.
    const double dDone = std::min(dRate * dSinceMoved, std::max(m_dStep, 1.0));
    const double dLeft = std::max(100.0 - m_nLastPos - dDone, 0.0) / dRate;
    if (dLeft > kMostSeconds) return -1;
    return std::max(dLeft, 1.0);
}

int CTimeLeftBefore::Update(ULONGLONG nNowMs) {
    const double dEstimate = Estimate(nNowMs);
    const int nTarget = dEstimate >= 0 ? CTimeLeft::Round(dEstimate) : -1;
    if (nTarget == m_nShown) return m_nShown;
    // A shown figure stays at least one second.
    if (m_bShownOnce && nNowMs - m_nShownMs < kLeastShowMs) return m_nShown;
    // A climb under 25 % of the shown figure, floored at 10, is ignored: 48 over 40 stays 40,
    // while 52 is shown.
    if (nTarget >= 0 && m_nShown >= 0 && nTarget > m_nShown && nTarget < kClimbRatio * std::max(m_nShown, 10)) {
        return m_nShown;
    }
    m_nShown = nTarget;
    m_nShownMs = nNowMs;
    m_bShownOnce = true;
    return m_nShown;
}
