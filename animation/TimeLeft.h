// CTimeLeft: how long the job still has to run, from the positions it
// reports and the times at which it reported them. It keeps no clock of its
// own: every call is given the time (milliseconds on one steady clock), so
// that tests and the quality benchmark drive it with times of their own.
//
// Jobs differ in how far their recent pace tells the rest: a steady job is
// best judged by its whole average, one that changed its pace for good by
// its steps since the change, one whose pace drifts by a trend. So it learns
// from the job which to trust. Its candidates are the paces of the last r
// steps, for every r: the job's pace may have changed before any of them.
// At each step, each candidate is scored on how likely it made the time
// that step took, and trusted the more the better it foretold the steps
// since it began (a change of pace is rare, and one odd step rarer still
// where the job's steps are even). The estimate blends the candidates by
// that trust, and then by a trend of the pace, itself scored against the
// pace without it on what each foretold at earlier reports for the time of
// later ones.
//
// Between reports it counts down with the clock, but never by more than one
// usual step beyond the last report; when no progress comes for much longer
// than the job's steps take, it goes back to "nothing yet" until the job
// moves again, and the pause counts as work only until it was called a
// stall. A position that goes back starts afresh. Once shown, an estimate
// stays an estimate until one of those, or the end: a change of pace
// changes the estimate, never takes it away.
//
// What is shown is a coarse text (below 10 seconds, tens of seconds,
// minutes, hours and five minutes) that falls freely, climbs only by a clear
// margin and once the estimate has stayed up a second, and changes at most
// once a second.
#pragma once

#include <windows.h>

#include <string>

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
    // there is none.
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
    // Positions only grow between starts, so the start and 100 steps
    // always have room.
    static constexpr int kMostMoves = 101;
    // A report that moved: where and when; the seconds of work since the
    // start (a pause taken for a stall counts only as long as the job took
    // to be called stalled); the sum of the logarithms of the steps' paces
    // (seconds per percent) since the start; and what the two guesses at
    // the rest were there: the seconds the next percent takes without a
    // trend, and with one, and the trend's growth with each percent.
    struct Move {
        int nPos;
        ULONGLONG nAtMs;
        double dWork;
        double dLogPaces;
        double dPace;
        double dTrendPace;
        double dGrowth;
    };

    // How long without progress is a stall.
    double StallSeconds() const;
    // The seconds per percent over the last nSteps steps, with dUnfinished
    // seconds of a step not finished yet.
    double PaceOver(int nSteps, double dUnfinished) const;
    // How uneven the job's steps are: the variance of a step's logarithmic
    // pace about the pace it keeps.
    double Spread() const;
    // Trusts the candidates anew after the last step; a step that ended a
    // stall tells nothing of the pace.
    void Learn(bool bTells);
    // The trend over the steps of the pace now, and its score against the
    // pace without it.
    void FollowTrend();
    // The blended pace without a trend, and the seconds left with the trend
    // blended in, given the unfinished step's seconds.
    double Pace(double dUnfinished) const;
    double Left(double dUnfinished) const;

    bool m_bEnded = false;
    bool m_bStarted = false;
    // The last report, and the moves since the first report, or since the
    // one at which a position went back.
    int m_nLastPos = 0;
    ULONGLONG m_nLastMs = 0;
    Move m_moves[kMostMoves] = {};
    int m_nMoves = 0;
    // How far each candidate (the last r steps kept one pace) is trusted;
    // they sum to 1.
    double m_trust[kMostMoves] = {};
    // The squares of the differences between successive steps' logarithmic
    // paces, decayed, and their weight: a change of pace moves one
    // difference only, where it moves the pace for good.
    double m_dDifferences = 0;
    double m_dDifferencesWeight = 0;
    // The trend at the last move: its growth with each percent, and the
    // pace it gives there over the pace without it.
    double m_dGrowth = 0;
    double m_dTrendShift = 1;
    // The squared logarithmic errors of the guesses without a trend and
    // with one, decayed, and the share of the trend in the estimate.
    double m_dPaceScore = 0;
    double m_dTrendScore = 0;
    double m_dTrendWeight = 0;
    // The usual step and the usual time between steps, smoothed.
    double m_dStep = 0;
    double m_dStepSeconds = 0;
    // The estimate of the rest at the last report, and the seconds per
    // percent it stands for.
    double m_dLeft = -1;
    double m_dPace = 0;

    // What is shown, and since when; whether an estimate has been shown
    // since the start.
    Shown m_shown;
    ULONGLONG m_nShownMs = 0;
    bool m_bShownOnce = false;
    bool m_bEstimated = false;
    // Since when the estimate has been high enough to climb.
    bool m_bClimbing = false;
    ULONGLONG m_nClimbingMs = 0;
};
