// CTimeLeft: how long the job still has to run, from the positions it
// reports and the times at which it reported them. It keeps no clock of its
// own: every call is given the time (milliseconds on one steady clock), so
// that tests and the quality benchmark drive it with times of their own.
//
// The estimate is the remaining percentage over a rate that blends the recent
// pace (progress and time, both decayed with age, so one fast or slow report
// does not swing it) with the pace since the start. When most steps of the
// last few percent went at a clearly other pace than the job before them,
// the job is judged from there on; one long pause or one quick burst does
// not count as such a change. Between reports it counts
// down with the clock, but never by more than one usual step beyond the last
// report; when no progress comes for much longer than the pace predicts, it
// goes back to "nothing yet". A position that goes back starts afresh.
//
// What is shown is a coarse text (below 10 seconds, tens of seconds,
// minutes, hours and five minutes) that falls freely, climbs only by a clear
// margin, and changes at most once a second.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CTimeLeft {
public:
    enum class Kind { Calculating, Estimate, End };
    // What is shown: nothing yet, an estimate (its rounded seconds, which
    // name the text), or the end.
    struct Shown {
        Kind kind = Kind::Calculating;
        int nSeconds = 0;
        bool operator==(const Shown& other) const { return kind == other.kind && nSeconds == other.nSeconds; }
        bool operator!=(const Shown& other) const { return !(*this == other); }
    };

    // A position (held to 0..100) reported at nAtMs. Reports after the end
    // are ignored.
    void Report(int nPos, ULONGLONG nAtMs);
    // The job's end.
    void Complete();
    // The estimate of the seconds left at nNowMs, or a negative number when
    // there is none yet.
    double Estimate(ULONGLONG nNowMs) const;
    // What to show at nNowMs: the estimate, rounded and held steady.
    Shown Update(ULONGLONG nNowMs);

    // An estimate in seconds, rounded as it is shown (below 10 seconds: 0).
    static int Round(double dSeconds);
    // The text of what is shown, alone ("About 3 minutes left"), and in a
    // taskbar tooltip for job ("Backup: 45%, about 3 minutes left").
    static std::wstring Text(const Shown& shown);
    static std::wstring Tooltip(const wchar_t* pszJob, int nPos, const Shown& shown, bool bSuccess);

private:
    // Judges the job from where its pace changed, if it did.
    void FollowChangeOfPace();

    bool m_bEnded = false;
    bool m_bStarted = false;
    // The first report, or the one at which a position went back.
    int m_nStartPos = 0;
    ULONGLONG m_nStartMs = 0;
    // The last report, and the last that moved.
    int m_nLastPos = 0;
    ULONGLONG m_nLastMs = 0;
    ULONGLONG m_nMovedMs = 0;
    // The recent pace: progress and time, each decayed with age.
    double m_dRecentProgress = 0;
    double m_dRecentSeconds = 0;
    // The reports that moved, since the start.
    struct Move {
        int nPos;
        ULONGLONG nAtMs;
    };
    std::vector<Move> m_moves;
    // The usual step and the usual time between steps, smoothed.
    double m_dStep = 0;
    double m_dStepSeconds = 0;

    // What is shown, and since when.
    Shown m_shown;
    ULONGLONG m_nShownMs = 0;
    bool m_bShownOnce = false;
};
