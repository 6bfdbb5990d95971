// CTimeLeftBefore: the time-left estimate as the progress window shipped it
// before it learnt from the job how far to trust the recent pace, kept here
// (and only here: it does not ship) so that the benchmark can show what the
// change bought. Its rounding is CTimeLeft's, which did not change.
//
// The estimate is the remaining percentage over a rate that blends the
// recent pace (progress and time, both decayed with age) with the pace since
// the start. When most steps of the last few percent went at a clearly other
// pace than the job before them, the job is judged from there on. Between
// reports it counts down with the clock, by at most one usual step; when no
// progress comes for much longer than the pace predicts, it goes back to
// "nothing yet". A position that goes back starts afresh. What is shown
// falls freely, climbs only by a quarter, and changes at most once a second.
#pragma once

#include <windows.h>

#include <vector>

class CTimeLeftBefore {
public:
    // A position (held to 0..100) reported at nAtMs.
    void Report(int nPos, ULONGLONG nAtMs);
    // The estimate of the seconds left at nNowMs, or a negative number when
    // there is none yet.
    double Estimate(ULONGLONG nNowMs) const;
    // What to show at nNowMs: the rounded seconds, or -1 for "calculating".
    int Update(ULONGLONG nNowMs);

private:
    // Judges the job from where its pace changed, if it did.
    void FollowChangeOfPace();

    bool m_bStarted = false;
    int m_nStartPos = 0;
    ULONGLONG m_nStartMs = 0;
    int m_nLastPos = 0;
    ULONGLONG m_nLastMs = 0;
    ULONGLONG m_nMovedMs = 0;
    double m_dRecentProgress = 0;
    double m_dRecentSeconds = 0;
    struct Move {
        int nPos;
        ULONGLONG nAtMs;
    };
    std::vector<Move> m_moves;
    double m_dStep = 0;
    double m_dStepSeconds = 0;

    int m_nShown = -1;
    ULONGLONG m_nShownMs = 0;
    bool m_bShownOnce = false;
};
