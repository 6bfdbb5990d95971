// What the progress window offers beyond its picture, end to end: the bar on
// its taskbar button and names and a value for screen readers. The program
// records what it asks of the taskbar list and of the annotation service in
// its trace (KESTREL_ANIMATION_TRACE), since under Wine neither shows it
// anywhere: no shell runs, so the taskbar shows nothing and never announces
// the button (the tests post "TaskbarButtonCreated" themselves), and the
// annotation service answers E_NOTIMPL. The bar's value is asked as an
// assistive tool asks it, from this process.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/JobRun.h"

namespace {

using namespace AnimationE2E;
using Sim::Job;
using Standin::Library;

const char* NameOf(Job job) { return job == Job::Backup ? "backup" : "restore"; }

std::wstring TracePath() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"kestrel-e2e-beyond.trace";
}

// The trace lines of one process, without the process id, that start with
// prefix.
std::vector<std::string> TraceOf(DWORD processId, const std::string& prefix) {
    std::vector<std::string> lines;
    FILE* trace = _wfopen(TracePath().c_str(), L"r");
    if (trace == nullptr) return lines;
    const std::string pid = std::to_string(processId) + " ";
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, trace) != nullptr) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (line.compare(0, pid.size(), pid) != 0) continue;
        line.erase(0, pid.size());
        if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    }
    std::fclose(trace);
    return lines;
}

std::string Describe(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += "\n  " + l;
    return text.empty() ? " (none)" : text;
}

// What no shell sends here.
void AnnounceButton(const CJobRun& run) { ::PostMessageW(run.Dialog(), Sim::MessageId(L"TaskbarButtonCreated"), 0, 0); }
// Through the event: waits until the worker has read the engine and moved the
// bar, which it does after telling the taskbar.
bool SignalProgress(CJobRun& run, int percent, bool failed = false) {
    const size_t reads = run.Reads();
    const LRESULT pos = std::clamp(percent, 0, 100);
    return Sim::SignalProgress(run.job(), percent, failed) &&
           Sim::WaitUntil([&] { return run.Reads() > reads; }, Sim::kHangGuardMs) &&
           Sim::WaitUntil([&] { return run.BarPos() == pos; }, Sim::kHangGuardMs);
}
std::vector<std::string> Taskbar(const CJobRun& run) { return TraceOf(run.Id(), "taskbar "); }
bool WaitForTaskbar(const CJobRun& run, size_t count) {
    return Sim::WaitUntil([&] { return Taskbar(run).size() >= count; }, Sim::kHangGuardMs);
}

class BeyondThePicture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(UseStateFileOfSuite(L"beyond"));
        ::DeleteFileW(TracePath().c_str());
        ASSERT_TRUE(::SetEnvironmentVariableW(L"KESTREL_ANIMATION_TRACE", TracePath().c_str()));
    }
    static void TearDownTestSuite() {
        ::SetEnvironmentVariableW(L"KESTREL_ANIMATION_TRACE", nullptr);
        ::DeleteFileW(TracePath().c_str());
    }
    void SetUp() override { ASSERT_TRUE(Sim::Reset()); }
};

// --- the taskbar ------------------------------------------------------------------

TEST_F(BeyondThePicture, TheTaskbarButtonFollowsTheJobAndFreezesAtItsEnd) {
    enum class Op { Announce, Message, Event, Close };
    struct Step {
        Op op;
        int percent;
        bool failed;
        std::vector<std::string> calls;  // taskbar calls made by this step
    };
    struct Row {
        Job job;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        // Both progress paths before the announcement: nothing is called.
        // The worker's report reaches the taskbar through the window's
        // thread, and so does its completion.
        {Job::Backup,
         {{Op::Message, 30, false, {}},
          {Op::Event, 20, false, {}},
          {Op::Announce, 0, false, {"list", "state normal", "value 20/100"}},
          {Op::Event, 60, false, {"value 60/100"}},
          {Op::Event, 100, false, {"value 100/100", "state none"}},
          // A report of 100 after the completion changes nothing.
          {Op::Message, 100, true, {}},
          {Op::Close, 0, false, {}}}},
        {Job::Restore,
         {{Op::Announce, 0, false, {"list", "state normal", "value 0/100"}},
          {Op::Message, -5, false, {}},  // held at 0, already shown
          {Op::Message, 70, false, {"value 70/100"}},
          {Op::Message, 100, true, {"value 100/100", "state error"}},
          {Op::Message, 100, false, {}},
          // The worker still waits on its event: a late update it brings
          // changes nothing either.
          {Op::Event, 40, false, {}},
          {Op::Close, 0, false, {"state none"}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(NameOf(row.job));
        ASSERT_TRUE(Sim::Reset());
        CJobRun run(row.job);
        ASSERT_TRUE(run.Start());
        std::vector<std::string> expected;
        for (const Step& step : row.steps) {
            SCOPED_TRACE(::testing::Message() << "step " << static_cast<int>(step.op) << " " << step.percent);
            switch (step.op) {
            case Op::Announce:
                AnnounceButton(run);
                break;
            case Op::Message:
                ASSERT_EQ(run.SendProgress(step.percent, step.failed), std::optional<LRESULT>(1));
                break;
            case Op::Event:
                ASSERT_TRUE(SignalProgress(run, step.percent, step.failed));
                break;
            case Op::Close:
                ASSERT_TRUE(Sim::WaitUntil([&] { return run.Completed(); }, Sim::kHangGuardMs));
                ASSERT_TRUE(run.CloseAndWait());
                break;
            }
            expected.insert(expected.end(), step.calls.begin(), step.calls.end());
            if (!step.calls.empty()) {
                WaitForTaskbar(run, expected.size());
            } else if (step.op == Op::Event) {
                // The worker asks the window's thread to show its report by a
                // post, made before it moved the bar: a report posted now is
                // handled after it. It shows on the bar and, with no button
                // yet or with the job over, asks nothing of the taskbar; the
                // bar then goes back to where the step left it.
                ::PostMessageW(run.Dialog(), Sim::MessageId(L"KestrelProgress"), 0, 37);
                ASSERT_TRUE(Sim::WaitUntil([&] { return run.BarPos() == 37; }, Sim::kHangGuardMs));
                ASSERT_EQ(run.SendProgress(step.percent, step.failed), std::optional<LRESULT>(1));
            }
            // Wine's taskbar list takes every call (S_OK) and shows nothing.
            std::vector<std::string> seen;
            for (const std::string& line : Taskbar(run)) {
                const size_t arrow = line.find(" -> ");
                EXPECT_EQ(line.substr(arrow + 4), "0x00000000") << line;
                seen.push_back(line.substr(8, arrow - 8));
            }
            ASSERT_EQ(seen, expected) << "seen:" << Describe(seen) << "\nexpected:" << Describe(expected);
        }
    }
}

TEST_F(BeyondThePicture, WithoutATaskbarListTheWindowWorksAsBefore) {
    // Wine's taskbar list lives in explorerframe: with that library turned
    // off for the program, while it runs, the class is registered but cannot
    // be made, as on a system without a shell's taskbar.
    struct CNoExplorerFrame {
        const std::wstring key = L"Software\\Wine\\AppDefaults\\QuillonAnimations.exe";
        CNoExplorerFrame() {
            HKEY hKey = nullptr;
            ::RegCreateKeyExW(HKEY_CURRENT_USER, (key + L"\\DllOverrides").c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &hKey, nullptr);
            ::RegSetValueExW(hKey, L"explorerframe", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t));
            ::RegCloseKey(hKey);
        }
        ~CNoExplorerFrame() { ::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str()); }
    } noExplorerFrame;
    CJobRun run(Job::Backup);
    ASSERT_TRUE(run.Start());

    AnnounceButton(run);
    ASSERT_TRUE(WaitForTaskbar(run, 1));
    ASSERT_TRUE(SignalProgress(run, 40));
    ASSERT_EQ(run.SendProgress(55, false), std::optional<LRESULT>(1));
    HWND hBar = run.Control(run.ids().progress);
    EXPECT_EQ(::SendMessageW(hBar, PBM_GETPOS, 0, 0), 55);
    ASSERT_EQ(run.SendProgress(100, false), std::optional<LRESULT>(1));
    ASSERT_TRUE(Sim::WaitUntil([&] { return run.Completed(); }, Sim::kHangGuardMs));
    EXPECT_EQ(run.PlaceOf(run.ids().okBadge).cx, 170);
    EXPECT_EQ(run.PlaceOf(run.ids().errorBadge).cx, 0);
    ASSERT_TRUE(run.CloseAndWait());
    EXPECT_EQ(run.Process().ExitCode(), std::optional<DWORD>(0));

    // The list was asked for once and never called.
    const std::vector<std::string> taskbar = Taskbar(run);
    ASSERT_EQ(taskbar.size(), 1u) << Describe(taskbar);
    EXPECT_EQ(taskbar[0].rfind("taskbar list -> 0x", 0), 0u);
    EXPECT_NE(taskbar[0], "taskbar list -> 0x00000000");
    // The names do not depend on it.
    EXPECT_EQ(TraceOf(run.Id(), "name ").size(), 6u);
}

// --- the time left ----------------------------------------------------------------

TEST_F(BeyondThePicture, TheTimeLeftGoesToTheTooltipAndTheBarsDescription) {
    CJobRun run(Job::Backup);
    ASSERT_TRUE(run.Start());
    AnnounceButton(run);
    ASSERT_TRUE(WaitForTaskbar(run, 1));
    auto tooltips = [&] { return TraceOf(run.Id(), "tooltip "); };
    auto hasEstimate = [&] {
        for (const std::string& line : tooltips()) {
            if (line.find("left\"") != std::string::npos && line.find("calculating") == std::string::npos) return true;
        }
        return false;
    };
    // A steady job, 1 % every 250 ms, as the job paces itself: an estimate
    // needs 5 s of progress. On a loaded machine the pace is slower, and
    // the estimate follows it.
    int percent = 0;
    const ULONGLONG start = ::GetTickCount64();
    while (percent < 90 && !hasEstimate()) {
        ASSERT_LT(::GetTickCount64() - start, static_cast<ULONGLONG>(Sim::kHangGuardMs) * 4) << "no estimate";
        ASSERT_EQ(run.SendProgress(++percent, false), std::optional<LRESULT>(1));
        ::Sleep(250);
    }
    ASSERT_TRUE(hasEstimate()) << Describe(tooltips());
    ASSERT_EQ(run.SendProgress(100, false), std::optional<LRESULT>(1));
    ASSERT_TRUE(Sim::WaitUntil([&] { return run.Completed(); }, Sim::kHangGuardMs));
    ASSERT_TRUE(run.CloseAndWait());

    // Calculating first, then an estimate a steady 4 % a second makes
    // plausible, then the end; the platform's own tooltip back at the close.
    // Wine's taskbar list takes every call.
    const std::vector<std::string> lines = tooltips();
    ASSERT_GE(lines.size(), 4u) << Describe(lines);
    std::vector<std::string> texts;
    for (const std::string& line : lines) {
        const size_t arrow = line.find(" -> ");
        EXPECT_EQ(line.substr(arrow + 4), "0x00000000") << line;
        texts.push_back(line.substr(8, arrow - 8));
    }
    EXPECT_EQ(texts.front(), "\"Backup: 0%, calculating the time left\"");
    EXPECT_EQ(texts[texts.size() - 2], "\"Backup finished\"");
    EXPECT_EQ(texts.back(), "null");
    bool bSawEstimate = false;
    for (size_t i = 1; i + 2 < texts.size(); ++i) {
        int shown = 0, seconds = 0;
        if (std::sscanf(texts[i].c_str(), "\"Backup: %d%%, about %d seconds left\"", &shown, &seconds) == 2 ||
            texts[i].find("less than 10 seconds") != std::string::npos ||
            texts[i].find("about 1 minute") != std::string::npos ||
            texts[i].find("about 2 minutes") != std::string::npos) {
            bSawEstimate = true;
        } else {
            // Before the estimate: calculating; no estimate past minutes.
            EXPECT_FALSE(bSawEstimate) << texts[i];
            EXPECT_NE(texts[i].find("calculating the time left"), std::string::npos) << texts[i];
        }
    }
    EXPECT_TRUE(bSawEstimate) << Describe(texts);

    // The bar's description: tried with the text alone. Windows keeps it;
    // Wine 8 answers E_NOTIMPL, and no more are tried.
    const std::vector<std::string> descriptions = TraceOf(run.Id(), "description ");
    ASSERT_FALSE(descriptions.empty());
    const std::string first =
        "description " + std::to_string(run.ids().progress) + " \"Calculating the time left\" -> 0x";
    EXPECT_EQ(descriptions[0].substr(0, first.size()), first) << descriptions[0];
    if (descriptions[0].find("0x80004001") != std::string::npos) {
        EXPECT_EQ(descriptions.size(), 1u) << Describe(descriptions);
    }
}

// --- screen readers -------------------------------------------------------------------

TEST_F(BeyondThePicture, EachSkinnedButtonIsNamedForScreenReaders) {
    for (Job job : {Job::Backup, Job::Restore}) {
        SCOPED_TRACE(NameOf(job));
        ASSERT_TRUE(Sim::Reset());
        CJobRun run(job);
        ASSERT_TRUE(run.Start());
        const ControlIds& id = run.ids();
        const std::map<UINT, std::string> expected = {{id.cancel, "Cancel"},     {id.hide, "Hide"},
                                                      {id.close, "Close"},       {id.recordLink, "View log"},
                                                      {id.okBadge, "Completed"}, {id.errorBadge, "Failed"}};
        ASSERT_TRUE(
            Sim::WaitUntil([&] { return TraceOf(run.Id(), "name ").size() >= expected.size(); }, Sim::kHangGuardMs));
        std::map<UINT, std::string> named;
        for (const std::string& line : TraceOf(run.Id(), "name ")) {
            unsigned control = 0;
            char text[64] = {};
            unsigned long hr = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "name %u \"%63[^\"]\" -> 0x%lx", &control, text, &hr), 3) << line;
            EXPECT_TRUE(named.emplace(control, text).second) << "named twice: " << line;
            // Wine 8 keeps no annotations (E_NOTIMPL); Windows does (S_OK).
            EXPECT_TRUE(hr == S_OK || hr == static_cast<unsigned long>(E_NOTIMPL)) << line;
            // The names never become window texts, which the buttons draw.
            EXPECT_EQ(::GetWindowTextLengthW(run.Control(control)), 0) << control;
        }
        EXPECT_EQ(named, expected);
        run.Process().Kill();
    }
}

// The value changes that an out-of-context hook sees for the bar, in the
// order they were raised. A name change of the bar that the test raises
// itself marks where it looks: what the program raised before it has arrived
// by then. (The program raises description changes of the bar itself, with
// the time left, where the platform keeps descriptions.)
HWND g_hBar = nullptr;
std::vector<HWND> g_valueChanges;
bool g_bMarkSeen = false;
void CALLBACK OnValueChange(HWINEVENTHOOK, DWORD event, HWND hWnd, LONG idObject, LONG idChild, DWORD, DWORD) {
    if (hWnd != g_hBar || idObject != OBJID_CLIENT || idChild != CHILDID_SELF) return;
    if (event == EVENT_OBJECT_VALUECHANGE) g_valueChanges.push_back(hWnd);
    if (event == EVENT_OBJECT_NAMECHANGE) g_bMarkSeen = true;
}
bool ValueChangesArrived() {
    g_bMarkSeen = false;
    ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, g_hBar, OBJID_CLIENT, CHILDID_SELF);
    return Sim::WaitUntil([] { return g_bMarkSeen; }, Sim::kHangGuardMs);
}

TEST_F(BeyondThePicture, TheBarTellsAnotherProcessItsValue) {
    CJobRun run(Job::Backup);
    ASSERT_TRUE(run.Start());
    HWND hBar = run.Control(run.ids().progress);
    g_hBar = hBar;
    // From every process: the program's value changes and the test's marks.
    static_assert(EVENT_OBJECT_NAMECHANGE + 2 == EVENT_OBJECT_VALUECHANGE);
    HWINEVENTHOOK hHook = ::SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr, &OnValueChange,
                                            0, 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hHook, nullptr);
    auto ask = [&](UINT message, WPARAM wParam) {
        DWORD_PTR result = 0;
        EXPECT_TRUE(::SendMessageTimeoutW(hBar, message, wParam, 0, SMTO_NORMAL, Sim::kHangGuardMs, &result));
        return static_cast<LRESULT>(result);
    };
    struct Step {
        bool event;  // through the worker, else the message
        int percent;
        LRESULT pos;
        size_t changes;
    };
    const Step steps[] = {
        {false, 0, 0, 0},  // where it starts: no change
        {false, 45, 45, 1}, {true, 70, 70, 1}, {false, 70, 70, 0}, {false, -5, 0, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << (step.event ? "event " : "message ") << step.percent);
        g_valueChanges.clear();
        if (step.event)
            ASSERT_TRUE(SignalProgress(run, step.percent));
        else
            ASSERT_EQ(run.SendProgress(step.percent, false), std::optional<LRESULT>(1));
        EXPECT_TRUE(Sim::WaitUntil([&] { return ask(PBM_GETPOS, 0) == step.pos; }, Sim::kHangGuardMs))
            << ask(PBM_GETPOS, 0);
        EXPECT_EQ(ask(PBM_GETRANGE, TRUE), 0);
        EXPECT_EQ(ask(PBM_GETRANGE, FALSE), 100);
        // The worker raises its change after the sweep, which may end after
        // the position shows: wait for it, then for the mark behind it.
        Sim::WaitUntil([&] { return g_valueChanges.size() >= step.changes; }, Sim::kHangGuardMs);
        ASSERT_TRUE(ValueChangesArrived());
        EXPECT_EQ(g_valueChanges, std::vector<HWND>(step.changes, hBar));
    }
    ::UnhookWinEvent(hHook);
    run.Process().Kill();
}

}  // namespace
