// The time-left estimate on a clock of the test's own: jobs of several paces
// and odd reports, each with the texts a user should see at given times,
// and the texts themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "TimeLeft.h"

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }
ULONGLONG Ms(double dSeconds) { return static_cast<ULONGLONG>(std::llround(dSeconds * 1000)); }

constexpr const char* kCalculating = "Calculating the time left";

struct Report {
    double dAt;  // seconds
    int nPos;
};
struct Check {
    double dAt;
    std::set<std::string> texts;  // any of these; most rows name one
};
struct Row {
    const char* what;
    std::vector<Report> reports;
    std::vector<Check> checks;
    // From this time on every look shows an estimate: a change of pace is
    // no reason to say "calculating" again.
    double dEstimateFrom = -1;
};

// Reports of nFrom, nFrom + 1, ... nTo, one every dEvery seconds from dAt.
std::vector<Report> Pace(double dAt, int nFrom, int nTo, double dEvery) {
    std::vector<Report> reports;
    for (int n = nFrom; n <= nTo; ++n) reports.push_back({dAt + (n - nFrom) * dEvery, n});
    return reports;
}
std::vector<Report> operator+(std::vector<Report> a, const std::vector<Report>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Reports of nFrom ... nTo, each percent dFirst seconds at first and a
// little quicker than the one before, until the last takes dLast.
std::vector<Report> Quickening(int nFrom, int nTo, double dFirst, double dLast) {
    std::vector<Report> reports;
    double t = 0;
    for (int n = nFrom; n <= nTo; ++n) {
        reports.push_back({t, n});
        t += dFirst * std::pow(dLast / dFirst, static_cast<double>(n - nFrom) / (nTo - nFrom));
    }
    return reports;
}

// The reports of five quick steps, then a long pause: 0.5 % a second over
// all.
std::vector<Report> Bursts(int nBursts) {
    std::vector<Report> reports;
    for (int b = 0; b < nBursts; ++b) {
        for (int i = 1; i <= 5; ++i) reports.push_back({b * 10.0 + i * 0.1, b * 5 + i});
    }
    return reports;
}

TEST(TimeLeftTest, ShowsWhatAUserShouldSeeAsTheJobGoes) {
    const std::string a1 = "About 1 minute left", a2 = "About 2 minutes left", a3 = "About 3 minutes left";
    const Row rows[] = {
        {"a steady job, 1 % a second",
         Pace(0, 0, 99, 1),
         {{3, {kCalculating}},  // too little to go on
          {6.5, {a2}},          // 94 s
          {42, {a1}},
          {80, {"About 20 seconds left"}},
          {93, {"Less than 10 seconds left"}}},
         6.5},
        {"a job at 1 % a second that goes four times faster at 40 %",
         Pace(0, 0, 40, 1) + Pace(40.25, 41, 99, 0.25),
         {{39.5, {a1}},
          // 52 % left at 4 % a second: 13 s
          {42, {"About 10 seconds left", "About 20 seconds left"}},
          {44, {"About 10 seconds left"}}},
         6},
        {"a job whose every percent goes a little quicker, from 2 s to 0.25 s",
         Quickening(0, 100, 2, 0.25),
         // the rest of the job takes 45 s at 40 s (25 %), 25 s at 60 s (46 %);
         // the whole average would say 2 minutes, then 1 minute
         {{40, {"About 40 seconds left", "About 50 seconds left", "About 1 minute left"}},
          {60, {"About 20 seconds left", "About 30 seconds left", "About 40 seconds left"}}},
         10},
        {"a job whose last tenth goes at an eighth of the pace",
         Pace(0, 0, 90, 1) + Pace(98, 91, 99, 8),
         // two slow steps in: 62 s left
         {{89.5, {"About 10 seconds left"}}, {108, {a1}}},
         6},
        {"one slow step in a steady job",
         Pace(0, 0, 50, 1) + Pace(58, 51, 99, 1),
         // no flash of a longer time when it ends, and the pace holds
         {{57, {"About 50 seconds left"}},
          {58.5, {"About 50 seconds left"}},
          {62, {"About 40 seconds left", "About 50 seconds left"}}},
         6},
        // The edges of the rounding, each hit exactly at a report of a
        // steady job, and a tenth of a second later.
        {"55 s left", Pace(0, 0, 60, 1), {{45, {a1}}, {45.1, {"About 50 seconds left"}}}, 6},
        {"59.5 minutes left",
         Pace(0, 0, 40, 51),
         {{1530, {"About 1 hour left"}}, {1530.1, {"About 59 minutes left"}}},
         510},
        {"117.5 minutes left",
         Pace(0, 0, 40, 94),
         {{2350, {"About 2 hours left"}}, {2350.1, {"About 1 hour and 55 minutes left"}}},
         940},
        {"a job that slows to a fifth halfway",
         Pace(0, 0, 50, 1) + Pace(55, 51, 99, 5),
         {{46.5, {"About 50 seconds left"}},
          // 26 % at 5 s each: 130 s left
          {170, {a2}},
          // 11 % left: 55 s
          {245, {a1, "About 50 seconds left"}}},
         6},
        {"bursts of five reports, then a pause",
         Bursts(20),
         // 80 % at 0.5 % a second: 160 s; where in a burst the job stands
         // is not known, so either side of it is fair
         {{30.6, {a3, a2}},
          {35, {a3, a2}},    // in the pause: no jump
          {40.3, {a3, a2}},  // in a burst: no plunge
          {100.5, {a2, a1}}}},
        {"one report a minute, 2 % at a time",
         {{60, 2}, {120, 4}, {180, 6}, {240, 8}},
         {{121, {"About 48 minutes left"}},
          // counting down with the clock between reports
          {170, {"About 47 minutes left"}},
          {241, {"About 46 minutes left"}}},
         121},
        {"a job that stalls",
         Pace(0, 0, 30, 1) + Pace(100, 31, 60, 1),
         {{35, {a1}},
          // stalled for much longer than a step takes
          {50, {kCalculating}},
          {95, {kCalculating}},
          // going again at its old pace: 45 s left
          {125, {"About 40 seconds left", "About 50 seconds left"}}}},
        {"reports that repeat the position, 1 % every 2 s",
         [] {
             std::vector<Report> r;
             for (int i = 0; i <= 80; ++i) r.push_back({i * 0.5, i / 4});
             return r;
         }(),
         {{20.2, {a3}}, {30.2, {"About 3 minutes left", "About 2 minutes left"}}}},
        {"a position that goes back starts afresh",
         Pace(0, 0, 40, 1) + Pace(41, 10, 30, 1),
         {{40.5, {a1}},
          {42, {kCalculating}},
          // 7 % in 7 s since it started again
          {48.5, {a1}}}},
        {"negative positions are a job at 0",
         Pace(0, -5, -1, 1) + Pace(5, 0, 0, 4) + std::vector<Report>{{9, 0}} + Pace(10, 1, 40, 1),
         {{5, {kCalculating}},
          // the pace is measured from where the job started to move
          {25.5, {a1}}}},
        {"a jump to 99",
         Pace(0, 0, 40, 1) + std::vector<Report>{{41, 99}},
         {{41.5, {"Less than 10 seconds left"}},
          // and no "less than 10 seconds" for a minute
          {70, {kCalculating}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CTimeLeft timeLeft;
        size_t nReport = 0, nCheck = 0;
        CTimeLeft::Shown shown;
        ULONGLONG nChangedMs = 0;
        bool bChanged = false;
        bool bLost = false;
        // The window's thread looks at least every second, here ten times.
        for (ULONGLONG nMs = 0; nCheck < row.checks.size(); nMs += 100) {
            while (nReport < row.reports.size() && Ms(row.reports[nReport].dAt) <= nMs) {
                timeLeft.Report(row.reports[nReport].nPos, Ms(row.reports[nReport].dAt));
                ++nReport;
            }
            const CTimeLeft::Shown now = timeLeft.Update(nMs);
            const std::string text = Narrow(CTimeLeft::Text(now));
            if (now != shown) {
                // Never more than once a second, never up by a little.
                if (bChanged) {
                    EXPECT_GE(nMs - nChangedMs, 1000u) << nMs << " ms: " << text;
                }
                if (now.kind == CTimeLeft::Kind::Estimate && shown.kind == CTimeLeft::Kind::Estimate &&
                    now.nSeconds > shown.nSeconds) {
                    EXPECT_GE(now.nSeconds, shown.nSeconds * 5 / 4) << nMs << " ms: " << text;
                }
                bChanged = true;
                nChangedMs = nMs;
                shown = now;
            }
            const double dEstimate = timeLeft.Estimate(nMs);
            EXPECT_TRUE(dEstimate < 0 || (dEstimate >= 1 && dEstimate < 100 * 3600.0)) << nMs << " ms: " << dEstimate;
            if (row.dEstimateFrom >= 0 && nMs >= Ms(row.dEstimateFrom) && now.kind != CTimeLeft::Kind::Estimate &&
                !bLost) {
                bLost = true;
                ADD_FAILURE() << "no estimate at " << nMs << " ms: " << text;
            }
            if (Ms(row.checks[nCheck].dAt) <= nMs) {
                EXPECT_EQ(row.checks[nCheck].texts.count(text), 1u)
                    << "at " << row.checks[nCheck].dAt << " s: " << text;
                ++nCheck;
            }
        }
    }
}

TEST(TimeLeftTest, TextsRoundAsAPersonWouldSayThem) {
    const struct {
        double dSeconds;
        const char* text;
    } cases[] = {
        {1, "Less than 10 seconds left"},
        {9.9, "Less than 10 seconds left"},
        {14, "About 10 seconds left"},
        {40, "About 40 seconds left"},
        {54, "About 50 seconds left"},
        {56, "About 1 minute left"},
        {89, "About 1 minute left"},
        {91, "About 2 minutes left"},
        {59 * 60 + 20, "About 59 minutes left"},
        {59 * 60 + 40, "About 1 hour left"},
        {70 * 60, "About 1 hour and 10 minutes left"},
        {2 * 3600 + 100, "About 2 hours left"},
        {2 * 3600 + 31 * 60, "About 2 hours and 30 minutes left"},
    };
    for (const auto& c : cases) {
        const CTimeLeft::Shown shown{CTimeLeft::Kind::Estimate, CTimeLeft::Round(c.dSeconds)};
        EXPECT_EQ(Narrow(CTimeLeft::Text(shown)), c.text) << c.dSeconds;
    }
    using Kind = CTimeLeft::Kind;
    EXPECT_EQ(Narrow(CTimeLeft::Tooltip(L"Backup", 45, {Kind::Estimate, 180}, true)),
              "Backup: 45%, about 3 minutes left");
    EXPECT_EQ(Narrow(CTimeLeft::Tooltip(L"Restore", 12, {Kind::Calculating, 0}, true)),
              "Restore: 12%, calculating the time left");
    EXPECT_EQ(Narrow(CTimeLeft::Tooltip(L"Backup", 100, {Kind::End, 0}, true)), "Backup finished");
    EXPECT_EQ(Narrow(CTimeLeft::Tooltip(L"Backup", 100, {Kind::End, 0}, false)), "Backup failed");
    EXPECT_EQ(Narrow(CTimeLeft::Text({Kind::End, 0})), "");
}

TEST(TimeLeftTest, ReportsAfterTheEndAreIgnored) {
    CTimeLeft timeLeft;
    for (int n = 0; n <= 20; ++n) timeLeft.Report(n, n * 1000ULL);
    timeLeft.Complete();
    timeLeft.Report(5, 21000);
    timeLeft.Report(6, 22000);
    EXPECT_EQ(timeLeft.Update(23000).kind, CTimeLeft::Kind::End);
    EXPECT_LT(timeLeft.Estimate(23000), 0);
}

}  // namespace
