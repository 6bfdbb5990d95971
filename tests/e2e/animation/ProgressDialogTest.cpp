// The backup and restore progress dialogs, end to end: the real program
// beside the stand-ins, driven as the product drives it (progress events and
// messages, clicks and keys), and seen as another process sees it: its
// controls' rectangles, the message boxes it asks, the stand-in calls it
// makes, and, from our call recorder, the pictures it loads, the bar it
// draws and the result it ends with.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <shlobj.h>

#include "support/JobRun.h"

namespace {

using namespace AnimationE2E;
using Sim::Job;
using Standin::Library;

constexpr wchar_t kRecordedFunctions[] =
    L"gdiplus.GdipLoadImageFromFile;user32.EndDialog;gdi32.StretchBlt;user32.PostMessageW;shell32.ShellExecuteW;"
    L"user32.InvalidateRect;user32.ShowWindow;user32.SetForegroundWindow;kernel32.WaitForMultipleObjects";

// --- what the dialogs show ----------------------------------------------------

enum class View { Progress, Ok, Error };
const char* Name(View view) { return view == View::Progress ? "progress" : view == View::Ok ? "OK" : "error"; }

// Which view the controls show: a badge in view, and the record link, which
// is placed last, mean completion.
View CurrentView(const CJobRun& job) {
    if (!job.Completed()) return View::Progress;
    if (job.PlaceOf(job.ids().okBadge).cx == 170) return View::Ok;
    if (job.PlaceOf(job.ids().errorBadge).cx == 170) return View::Error;
    return View::Progress;
}
bool WaitForView(const CJobRun& job, View view, DWORD timeoutMs = Sim::kHangGuardMs) {
    return Sim::WaitUntil([&] { return CurrentView(job) == view; }, timeoutMs);
}

// The fill of the bar in the latest composition that printed it: a print
// copies the empty strip (the first strip ever copied), then the filled strip
// cut at the fill, unless the fill is 0.
std::optional<int> BarFill(CJobRun& job) {
    std::optional<uint32_t> emptyStrip;
    std::optional<int> fill;
    for (const RecordedCall& c : job.CallsTo("gdi32.StretchBlt")) {
        if (c.Number(1) != 0 || c.Number(2) != 0 || c.Number(4) != 14 || c.Number(9) != 14) continue;
        if (!emptyStrip) emptyStrip = c.Number(5);
        fill = c.Number(5) == *emptyStrip ? 0 : static_cast<int>(c.Number(3));
    }
    return fill;
}
bool WaitForBarFill(CJobRun& job, int expected) {
    return Sim::WaitUntil([&] { return BarFill(job) == expected; }, Sim::kHangGuardMs);
}

// The dialog's own show and foreground requests among the recorded calls
// from the mark on: "ShowWindow <command>", "SetForegroundWindow".
std::vector<std::string> ShowCallsSince(CJobRun& job, size_t mark) {
    const std::vector<RecordedCall>& calls = job.Recorded().Calls();
    const uint32_t dialog = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(job.Dialog()));
    std::vector<std::string> shows;
    for (size_t i = mark; i < calls.size(); ++i) {
        if (calls[i].Number(0) != dialog) continue;
        if (calls[i].function == "user32.ShowWindow") {
            shows.push_back("ShowWindow " + std::to_string(calls[i].Number(1)));
        } else if (calls[i].function == "user32.SetForegroundWindow") {
            shows.push_back("SetForegroundWindow");
        }
    }
    return shows;
}

// Runs body once for each dialog, on a program of its own.
void ForBothJobs(const std::function<void(CJobRun&)>& body) {
    for (Job which : {Job::Backup, Job::Restore}) {
        SCOPED_TRACE(which == Job::Backup ? "backup" : "restore");
        ASSERT_TRUE(Sim::Reset());
        CJobRun job(which);
        ASSERT_TRUE(job.Start());
        body(job);
    }
}

// Every control's place in one view, in the table order of the dialogs.
std::map<UINT, Place> ExpectedLayout(Job job, View view) {
    const ControlIds& id = IdsOf(job);
    constexpr Place none{0, 0, 0, 0, true};
    if (view == View::Progress) {
        return {{id.cancel, {225, 15, 15, 15, true}}, {id.hide, {245, 15, 15, 15, true}}, {id.close, none},
                {id.recordLink, none}, {id.errorBadge, none}, {id.okBadge, none},
                {id.progress, {22, 72, 197, 14, true}}};
    }
    // The backup hides the progress controls at (55, 55); the restore only
    // shrinks them at (0, 0), and they stay visible.
    const Place gone = job == Job::Backup ? Place{55, 55, 0, 0, false} : none;
    const Place badge{55, 55, 170, 65, true};
    return {{id.cancel, gone}, {id.hide, gone}, {id.progress, gone},
            {id.close, {104, 136, 70, 28, true}}, {id.recordLink, {104, 120, 70, 16, true}},
            {id.okBadge, view == View::Ok ? badge : none}, {id.errorBadge, view == View::Error ? badge : none}};
}

void ExpectLayout(const CJobRun& job, View view) {
    SCOPED_TRACE(Name(view));
    for (const auto& [id, place] : ExpectedLayout(job.job(), view)) {
        EXPECT_EQ(job.PlaceOf(id), place) << "control " << id;
    }
}

class ProgressDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(UseStateFileOfSuite(L"dialogs"));
        EnableRecording(kRecordedFunctions);
    }
    static void TearDownTestSuite() { DisableRecording(); }

    void SetUp() override { ASSERT_TRUE(Sim::Reset()); }
};

// --- progress and completion ----------------------------------------------------

TEST_F(ProgressDialogs, MessagePathMovesTheBarAndCompletesAtOneHundred) {
    struct Step {
        int percent;
        WPARAM wParam;
        View view;             // after the step
        std::optional<int> fill;  // of the bar, while it is in view
    };
    struct Row {
        Job job;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        // Below 100 only the bar moves, whatever the failure flag; -5 is
        // held at an empty bar. 100 with the flag set shows the error badge.
        {Job::Backup,
         {{0, 1, View::Progress, 0},
          {50, 1, View::Progress, 98},
          {99, 0, View::Progress, 195},
          {-5, 1, View::Progress, 0},
          {100, 1, View::Error, std::nullopt},
          // Once complete, later reports change nothing that shows.
          {100, 0, View::Error, std::nullopt}}},
        {Job::Restore,
         {{40, 0, View::Progress, 78},
          {150, 0, View::Ok, std::nullopt},
          {100, 1, View::Ok, std::nullopt}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.job == Job::Backup ? "backup" : "restore");
        ASSERT_TRUE(Sim::Reset());
        CJobRun job(row.job);
        ASSERT_TRUE(job.Start());
        ExpectLayout(job, View::Progress);
        for (const Step& step : row.steps) {
            SCOPED_TRACE(::testing::Message() << "percent " << step.percent << ", wParam " << step.wParam);
            EXPECT_EQ(job.SendProgress(step.percent, step.wParam), std::optional<LRESULT>(1));
            EXPECT_TRUE(WaitForView(job, step.view)) << Name(CurrentView(job));
            if (step.fill) {
                EXPECT_TRUE(WaitForBarFill(job, *step.fill)) << BarFill(job).value_or(-1);
            }
        }
        ExpectLayout(job, row.steps.back().view);
        const std::string completed = row.job == Job::Backup ? "backup_completed.png" : "restore_completed.png";
        EXPECT_EQ(job.CountPicture(completed), 1u);
        // The message path never asks the engine.
        for (const Sim::Call& c : CallsOf(job.Process().Id())) EXPECT_FALSE(c.Is(Library::Kestrel32, 9));
    }
}

TEST_F(ProgressDialogs, EventPathAsksTheEngineAndCompletesAtOneHundred) {
    struct Step {
        Job event;       // the event signalled
        int percent;     // what ordinal 8 answers
        bool failed;     // what ordinal 9 answers
        int reads;       // ordinal 8 calls of the program so far
        View view;
        std::optional<int> fill;
    };
    struct Row {
        Job job;
        std::vector<Step> steps;
        std::vector<int32_t> ordinals;  // the program's Kestrel32 calls at the end
    };
    const Row rows[] = {
        // Below 100, negative values too, the worker only moves the bar and
        // waits again; 100 is followed by one reading of the failure flag.
        {Job::Backup,
         {{Job::Backup, 40, false, 1, View::Progress, 78},
          {Job::Backup, -5, false, 2, View::Progress, 0},
          {Job::Backup, 100, false, 3, View::Ok, std::nullopt}},
         {8, 8, 8, 9}},
        {Job::Backup, {{Job::Backup, 100, true, 1, View::Error, std::nullopt}}, {8, 9}},
        // The backup's event does not reach the restore dialog: after it,
        // the restore's own event is read, and exactly once.
        {Job::Restore,
         {{Job::Backup, 40, false, 0, View::Progress, std::nullopt},
          {Job::Restore, 150, false, 1, View::Ok, std::nullopt}},
         {8, 9}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.job == Job::Backup ? "backup" : "restore");
        ASSERT_TRUE(Sim::Reset());
        CJobRun job(row.job);
        ASSERT_TRUE(job.Start());
        auto ordinals = [&] {
            std::vector<int32_t> entries;
            for (const Sim::Call& c : CallsOf(job.Process().Id())) {
                if (c.library == Library::Kestrel32) entries.push_back(c.entry);
            }
            return entries;
        };
        auto reads = [&] {
            const std::vector<int32_t> entries = ordinals();
            return static_cast<int>(std::count(entries.begin(), entries.end(), 8));
        };
        for (const Step& step : row.steps) {
            SCOPED_TRACE(::testing::Message() << "percent " << step.percent);
            ASSERT_TRUE(Sim::SignalProgress(step.event, step.percent, step.failed));
            EXPECT_TRUE(Sim::WaitUntil([&] { return reads() == step.reads; }, Sim::kHangGuardMs)) << reads();
            EXPECT_TRUE(WaitForView(job, step.view)) << Name(CurrentView(job));
            if (step.fill) {
                EXPECT_TRUE(WaitForBarFill(job, *step.fill)) << BarFill(job).value_or(-1);
            }
        }
        ExpectLayout(job, row.steps.back().view);
        EXPECT_EQ(ordinals(), row.ordinals);
    }
}

TEST_F(ProgressDialogs, CompletionByMessageLeavesTheWorkerToFinishQuietly) {
    CJobRun job(Job::Backup);
    ASSERT_TRUE(job.Start());
    ASSERT_EQ(job.SendProgress(100, 0), std::optional<LRESULT>(1));
    ASSERT_TRUE(WaitForView(job, View::Ok));

    // The worker still waits on its event: its next 100 reads the failure
    // flag once, and its completion changes nothing more.
    ASSERT_TRUE(Sim::SignalProgress(Job::Backup, 100, true));
    auto kestrel32 = [&] {
        std::vector<int32_t> entries;
        for (const Sim::Call& c : CallsOf(job.Process().Id())) {
            if (c.library == Library::Kestrel32) entries.push_back(c.entry);
        }
        return entries;
    };
    EXPECT_TRUE(Sim::WaitUntil([&] { return kestrel32() == std::vector<int32_t>{8, 9}; }, Sim::kHangGuardMs));
    // Its 100 ms pause, then its completion, which finds the view shown:
    // once its thread has ended it has done whatever it was going to do,
    // and nobody is left to read a later signal.
    const std::vector<Sim::Call> calls = CallsOf(job.Process().Id());
    const auto failed =
        std::find_if(calls.begin(), calls.end(), [](const Sim::Call& c) { return c.Is(Library::Kestrel32, 9); });
    ASSERT_NE(failed, calls.end());
    // The dialog keeps its worker's handle: the thread can be opened after
    // its end too.
    const HANDLE hWorker = ::OpenThread(SYNCHRONIZE, FALSE, failed->threadId);
    ASSERT_NE(hWorker, nullptr);
    EXPECT_EQ(::WaitForSingleObject(hWorker, Sim::kHangGuardMs), WAIT_OBJECT_0);
    ::CloseHandle(hWorker);
    EXPECT_EQ(CurrentView(job), View::Ok);
    ExpectLayout(job, View::Ok);
    EXPECT_EQ(job.CountPicture("backup_completed.png"), 1u);
}

TEST_F(ProgressDialogs, WithoutItsEventTheWorkerEndsAndMessagesStillWork) {
    // A mutex of the event's name: the program cannot make its event.
    HANDLE hSquatter = ::CreateMutexW(nullptr, FALSE, L"Kestrel_ProgressBackup");
    ASSERT_NE(hSquatter, nullptr);
    CJobRun job(Job::Backup);
    ASSERT_TRUE(job.Start());

    // The progress worker's wait fails at once. Found by that wait, its
    // thread is followed to its end: one that spun on the failed wait would
    // never end, and would wait again and again.
    std::optional<RecordedCall> failed;
    ASSERT_TRUE(Sim::WaitUntil(
        [&] {
            for (const RecordedCall& c : job.CallsTo("kernel32.WaitForMultipleObjects")) {
                if (c.Result32() == std::optional<uint32_t>(WAIT_FAILED)) failed = c;
            }
            return failed.has_value();
        },
        Sim::kHangGuardMs));
    // The dialog holds the worker's handle until it ends: the id still names it.
    HANDLE hWorker = ::OpenThread(SYNCHRONIZE, FALSE, failed->threadId);
    ASSERT_NE(hWorker, nullptr) << ::GetLastError();
    EXPECT_EQ(::WaitForSingleObject(hWorker, Sim::kHangGuardMs), static_cast<DWORD>(WAIT_OBJECT_0));
    ::CloseHandle(hWorker);
    const std::vector<RecordedCall> waits = job.CallsTo("kernel32.WaitForMultipleObjects");
    EXPECT_EQ(std::count_if(waits.begin(), waits.end(),
                            [&](const RecordedCall& c) { return c.threadId == failed->threadId; }),
              1);

    EXPECT_EQ(job.SendProgress(100, 1), std::optional<LRESULT>(1));
    EXPECT_TRUE(WaitForView(job, View::Error));
    ::CloseHandle(hSquatter);
}

// --- layout --------------------------------------------------------------------

TEST_F(ProgressDialogs, DialogIsABorderlessLayeredPictureWithATaskbarButton) {
    ForBothJobs([&](CJobRun& job) {
        const LONG style = ::GetWindowLongW(job.Dialog(), GWL_STYLE);
        const LONG exStyle = ::GetWindowLongW(job.Dialog(), GWL_EXSTYLE);
        EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_BORDER | WS_THICKFRAME), WS_POPUP);
        EXPECT_EQ(exStyle & (WS_EX_APPWINDOW | WS_EX_LAYERED), WS_EX_APPWINDOW | WS_EX_LAYERED);
        // The picture's size, centred on the desktop.
        RECT rc{}, desktop{};
        ::GetWindowRect(job.Dialog(), &rc);
        ::GetWindowRect(::GetDesktopWindow(), &desktop);
        EXPECT_EQ(rc.right - rc.left, 280);
        EXPECT_EQ(rc.bottom - rc.top, 180);
        EXPECT_EQ(rc.left, (desktop.right - 280) / 2);
        EXPECT_EQ(rc.top, (desktop.bottom - 180) / 2);
        // The companion shows the picture above it, at the same place.
        HWND hCompanion = ::FindWindowW(L"TranFakeWnd", nullptr);
        ASSERT_NE(hCompanion, nullptr);
        EXPECT_EQ(::GetWindow(hCompanion, GW_OWNER), job.Dialog());
        RECT rcCompanion{};
        ::GetWindowRect(hCompanion, &rcCompanion);
        EXPECT_EQ(rcCompanion.left, rc.left);
        EXPECT_EQ(rcCompanion.top, rc.top);
        ExpectLayout(job, View::Progress);
    });
}

// --- frames --------------------------------------------------------------------

TEST_F(ProgressDialogs, FramesCycleAndAMissingFrameDoesNotStopTheAnimation) {
    struct Row {
        Job job;
        const char* prefix;
        int frames;
        std::vector<std::wstring> without;
    };
    const Row rows[] = {
        // Frame 3 is still asked for, draws nothing, and frame 4 follows.
        {Job::Backup, "a-", 10, {L"img\\Animation\\Backup\\a-3.png"}},
        {Job::Restore, "aa-", 12, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.prefix << " without " << row.without.size());
        ASSERT_TRUE(Sim::Reset());
        CProgramFolder folder(L"frames", row.without);
        ASSERT_TRUE(folder.Ready());
        CJobRun job(row.job);
        ASSERT_TRUE(job.Start(folder.Program()));
        const size_t wanted = static_cast<size_t>(row.frames) * 2 + 5;
        ASSERT_TRUE(Sim::WaitUntil([&] { return job.Pictures().size() > wanted; }, Sim::kHangGuardMs))
            << job.Pictures().size();
        // The first load is the background (frame 1); then the animation,
        // from frame 1, each frame loaded anew.
        const std::vector<std::string> pictures = job.Pictures();
        for (size_t i = 1; i < pictures.size(); ++i) {
            const int n = static_cast<int>((i - 1) % static_cast<size_t>(row.frames)) + 1;
            EXPECT_EQ(pictures[i], row.prefix + std::to_string(n) + ".png") << "load " << i;
        }
        // The sync program started once, hidden.
        std::vector<std::string> started;
        for (const RecordedCall& c : job.CallsTo("shell32.ShellExecuteW")) {
            started.push_back(c.Text(2).substr(c.Text(2).rfind('\\') + 1) + " " + std::to_string(c.Number(5)));
        }
        EXPECT_EQ(started, std::vector<std::string>{"KestrelSync.exe 0"});
        EXPECT_TRUE(Sim::WaitUntil(
            [] {
                for (const Sim::SyncEvent& e : Sim::ReadSyncEvents()) {
                    if (e.kind == Sim::SyncEvent::Kind::Start && e.showCommand == SW_HIDE) return true;
                }
                return false;
            },
            Sim::kHangGuardMs));
        job.Process().Kill();
    }
}

// --- cancel and the other buttons ------------------------------------------------

// The cancel question of a process, once it is on screen.
std::optional<Sim::MessageBoxInfo> WaitForQuestion(CJobRun& job) { return WaitForMessageBox(job.Process()); }

// Whether the dialog has handled everything posted to it so far without
// asking: a progress report posted behind it moves the bar once the dialog
// gets to it (inside a question's own loop too, with the question on
// screen). The report leaves the bar at percent, below 100.
bool NoQuestionAfterWhatWasPosted(CJobRun& job, int percent) {
    ::PostMessageW(job.Dialog(), Sim::MessageId(L"KestrelProgress"), 0, percent);
    return Sim::WaitUntil([&] { return job.BarPos() == percent; }, Sim::kHangGuardMs) &&
           !Sim::FindMessageBox(job.Process().Id()).has_value();
}

TEST_F(ProgressDialogs, CancelAsksAndNoLeavesEverythingRunning) {
    struct Row {
        Job job;
        bool completed;  // ask in the completion view
        const char* how;
    };
    const Row rows[] = {
        {Job::Backup, false, "Esc"},
        {Job::Restore, false, "click"},
        {Job::Backup, true, "Esc"},
        // The restore's cancel button keeps the keyboard after completion,
        // at zero size: Tab reaches it, Space clicks it.
        {Job::Restore, true, "Tab and Space"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << (row.job == Job::Backup ? "backup" : "restore") << ", "
                                          << (row.completed ? "completed" : "in progress") << ", " << row.how);
        ASSERT_TRUE(Sim::Reset());
        CJobRun job(row.job);
        ASSERT_TRUE(job.Start());
        if (row.completed) {
            job.SendProgress(100, 0);
            ASSERT_TRUE(WaitForView(job, View::Ok));
        }
        // Enter (IDOK) does nothing at all.
        ::PostMessageW(job.Dialog(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_TRUE(NoQuestionAfterWhatWasPosted(job, 37));

        if (std::string(row.how) == "Esc") {
            job.Key(job.Dialog(), VK_ESCAPE);
        } else if (std::string(row.how) == "click") {
            job.Click(job.ids().cancel);
        } else {
            HWND hCancel = job.Control(job.ids().cancel);
            for (int i = 0; i < 10 && job.Focus() != hCancel; ++i) {
                const HWND hBefore = job.Focus();
                job.Key(job.Dialog(), VK_TAB);
                Sim::WaitUntil([&] { return job.Focus() != hBefore; }, Sim::kHangGuardMs);
            }
            ASSERT_EQ(job.Focus(), hCancel);
            job.Key(hCancel, VK_SPACE);
        }
        std::optional<Sim::MessageBoxInfo> box = WaitForQuestion(job);
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->text, L"Do you really want to cancel the current job?");
        EXPECT_EQ(box->caption, row.job == Job::Backup ? L"Kestrel Backup" : L"Kestrel Restore");
        std::vector<int> ids;
        for (const Sim::MessageBoxButton& b : box->buttons) ids.push_back(b.id);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, (std::vector<int>{IDYES, IDNO}));

        const size_t before = job.Pictures().size();
        ASSERT_TRUE(Sim::PressButton(*box, IDNO));
        ASSERT_TRUE(Sim::WaitUntil([&] { return !::IsWindow(box->window); }, Sim::kHangGuardMs));
        EXPECT_TRUE(NoQuestionAfterWhatWasPosted(job, 38)) << "asked once";
        EXPECT_TRUE(job.Process().IsRunning());
        EXPECT_EQ(CurrentView(job), row.completed ? View::Ok : View::Progress);
        if (!row.completed) {
            // The animation goes on.
            EXPECT_TRUE(Sim::WaitUntil([&] { return job.Pictures().size() >= before + 3; }, Sim::kHangGuardMs));
        }
        EXPECT_TRUE(job.EndResults().empty());
    }
}

TEST_F(ProgressDialogs, CancelAnsweredYesClosesTheSyncProgramAndEndsWithTwo) {
    ForBothJobs([&](CJobRun& job) {
        ASSERT_TRUE(
            Sim::WaitUntil([] { return ::FindWindowW(nullptr, L"KestrelSync") != nullptr; }, Sim::kHangGuardMs));
        job.Click(job.ids().cancel);
        std::optional<Sim::MessageBoxInfo> box = WaitForQuestion(job);
        ASSERT_TRUE(box.has_value());
        ASSERT_TRUE(Sim::PressButton(*box, IDYES));
        ASSERT_TRUE(job.WaitForExit());

        std::vector<Sim::SyncEvent> closes;
        for (const Sim::SyncEvent& e : Sim::ReadSyncEvents()) {
            if (e.kind == Sim::SyncEvent::Kind::Close) closes.push_back(e);
        }
        EXPECT_EQ(closes.size(), 1u);
        EXPECT_EQ(job.EndResults(), std::vector<uint32_t>{2});
        // The dialog ends about 200 ms after it asked the sync program to
        // close, and no sooner.
        std::optional<double> closeMs, endMs;
        for (const RecordedCall& c : job.CallsTo("user32.PostMessageW")) {
            if (c.Number(1) == WM_CLOSE) closeMs = c.ms;
        }
        for (const RecordedCall& c : job.CallsTo("user32.EndDialog")) endMs = c.ms;
        ASSERT_TRUE(closeMs && endMs);
        EXPECT_GE(*endMs - *closeMs, 195.0);
    });
}

TEST_F(ProgressDialogs, TheProgressWorkerLetsGoOfTheDialogWhenItEnds) {
    CJobRun job(Job::Backup);
    ASSERT_TRUE(job.Start());
    const uint32_t bar = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(job.Control(IdsOf(Job::Backup).progress)));
    job.Key(job.Dialog(), VK_ESCAPE);
    std::optional<Sim::MessageBoxInfo> box = WaitForQuestion(job);
    ASSERT_TRUE(box.has_value());

    // Reports keep coming while the dialog ends and after: each one moves
    // the bar, so a worker still acting would invalidate it.
    std::atomic<bool> bStop{false};
    std::thread reports([&] {
        for (int i = 0; !bStop; ++i) {
            Sim::SignalProgress(Job::Backup, i % 2 == 0 ? 40 : 60);
            ::Sleep(5);
        }
    });
    ASSERT_TRUE(Sim::WaitUntil([&] { return job.Reads() > 10; }, Sim::kHangGuardMs));
    ASSERT_TRUE(Sim::PressButton(*box, IDYES));
    const bool bEnded = job.WaitForExit();
    bStop = true;
    reports.join();
    ASSERT_TRUE(bEnded);

    const std::vector<RecordedCall> ends = job.CallsTo("user32.EndDialog");
    ASSERT_EQ(ends.size(), 1u);
    const uint32_t end = ends[0].sequence;
    int barMoves = 0, barMovesAfterEnd = 0;
    for (const RecordedCall& c : job.CallsTo("user32.InvalidateRect")) {
        if (c.Number(0) != bar) continue;
        ++barMoves;
        if (c.sequence > end) ++barMovesAfterEnd;
    }
    EXPECT_GT(barMoves, 10) << "the worker did move the bar before";
    EXPECT_EQ(barMovesAfterEnd, 0);
    // A reading already under way when the dialog ended may finish; no more.
    int readsAfterEnd = 0;
    for (const Sim::Call& c : CallsOf(job.Process().Id())) {
        if (c.Is(Library::Kestrel32, 8) && c.sequence > end) ++readsAfterEnd;
    }
    EXPECT_LE(readsAfterEnd, 1);
}

// The test's log viewer, registered for ".log" files while it lives (Wine's
// classes root does not take the user's own classes: the machine's it is);
// the paths it is asked to open, one per line.
class CLogViewer {
public:
    CLogViewer() {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        m_record = std::wstring(temp) + L"kestrel-e2e-opened.txt";
        ::DeleteFileW(m_record.c_str());
        ::SetEnvironmentVariableW(L"KESTREL_TEST_OPENED", m_record.c_str());
        wchar_t self[MAX_PATH];
        ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring viewer(self);
        viewer = viewer.substr(0, viewer.rfind(L'\\') + 1) + L"test-log-viewer.exe";
        m_previous = GetDefault(L".log");
        SetDefault(L".log", L"KestrelTest.LogViewer");
        SetDefault(L"KestrelTest.LogViewer\\shell\\open\\command", L"\"" + viewer + L"\" \"%1\"");
    }
    ~CLogViewer() {
        ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L"KestrelTest.LogViewer");
        if (m_previous) SetDefault(L".log", *m_previous);
        else ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L".log");
        ::SetEnvironmentVariableW(L"KESTREL_TEST_OPENED", nullptr);
        ::DeleteFileW(m_record.c_str());
    }
    std::vector<std::wstring> Opened() const {
        std::vector<std::wstring> paths;
        FILE* record = _wfopen(m_record.c_str(), L"r");
        if (record == nullptr) return paths;
        wchar_t line[1024];
        while (std::fgetws(line, 1024, record) != nullptr) {
            std::wstring path(line);
            if (!path.empty() && path.back() == L'\n') path.pop_back();
            paths.push_back(path);
        }
        std::fclose(record);
        return paths;
    }

private:
    static std::optional<std::wstring> GetDefault(const wchar_t* key) {
        wchar_t value[256] = {};
        DWORD size = sizeof value;
        if (::RegGetValueW(HKEY_CLASSES_ROOT, key, nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        return std::wstring(value);
    }
    static void SetDefault(const wchar_t* key, const std::wstring& value) {
        HKEY hKey = nullptr;
        ::RegCreateKeyExW(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr);
        ::RegSetValueExW(hKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(hKey);
    }
    std::wstring m_record;
    std::optional<std::wstring> m_previous;
};

// The product's log, there to be opened.
std::wstring MakeProductLog() {
    wchar_t folder[MAX_PATH];
    ::SHGetSpecialFolderPathW(nullptr, folder, CSIDL_LOCAL_APPDATA, TRUE);
    const std::wstring kestrel = std::wstring(folder) + L"\\Kestrel";
    ::CreateDirectoryW(kestrel.c_str(), nullptr);
    const std::wstring log = kestrel + L"\\Kestrel.log";
    HANDLE h = ::CreateFileW(log.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ::CloseHandle(h);
    return log;
}

TEST_F(ProgressDialogs, EachButtonDoesItsJobOnceForOneClick) {
    const CLogViewer viewer;
    const std::wstring log = MakeProductLog();
    ForBothJobs([&](CJobRun& job) {
        job.Click(job.ids().hide);
        EXPECT_TRUE(Sim::WaitUntil([&] { return ::IsIconic(job.Dialog()) != FALSE; }, Sim::kHangGuardMs));

        // Completion shows the window, then asks for the foreground. Windows
        // keeps a minimised window minimised on both (Wine may restore it):
        // the user restores it from its taskbar button.
        const size_t mark = job.Recorded().Calls().size();
        job.SendProgress(100, 1);
        ASSERT_TRUE(WaitForView(job, View::Error));
        const std::vector<std::string> shows = {"ShowWindow 5", "SetForegroundWindow"};
        EXPECT_TRUE(Sim::WaitUntil([&] { return ShowCallsSince(job, mark) == shows; }, Sim::kHangGuardMs));
        EXPECT_EQ(ShowCallsSince(job, mark), shows);
        ::ShowWindow(job.Dialog(), SW_RESTORE);
        EXPECT_TRUE(Sim::WaitUntil([&] { return !::IsIconic(job.Dialog()); }, Sim::kHangGuardMs));

        auto logOpens = [&] {
            std::vector<RecordedCall> opens;
            for (const RecordedCall& c : job.CallsTo("shell32.ShellExecuteW")) {
                const std::string path = c.Text(2);
                if (path.size() > 12 && path.compare(path.size() - 12, 12, "\\Kestrel.log") == 0) opens.push_back(c);
            }
            return opens;
        };
        const size_t opened = viewer.Opened().size();
        job.Click(job.ids().recordLink);
        // The click is handled before a report posted behind it, whose bar
        // position shows when it has been.
        ::PostMessageW(job.Dialog(), Sim::MessageId(L"KestrelProgress"), 0, 39);
        ASSERT_TRUE(Sim::WaitUntil([&] { return job.BarPos() == 39; }, Sim::kHangGuardMs));
        const std::vector<RecordedCall> opens = logOpens();
        ASSERT_EQ(opens.size(), 1u) << "opened once";
        ASSERT_TRUE(Sim::WaitUntil([&] { return viewer.Opened().size() > opened; }, Sim::kHangGuardMs));
        EXPECT_EQ(_wcsicmp(viewer.Opened().back().c_str(), log.c_str()), 0);
        // The viewer's owner: none for the backup, the dialog for the restore.
        EXPECT_EQ(opens.back().Number(0),
                  job.job() == Job::Backup ? 0u : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(job.Dialog())));

        job.Click(job.ids().close);
        ASSERT_TRUE(job.WaitForExit());
        EXPECT_EQ(job.Process().ExitCode(), std::optional<DWORD>(0));
        EXPECT_EQ(job.EndResults(), std::vector<uint32_t>{1});
    });
}

// --- abuse ---------------------------------------------------------------------

TEST_F(ProgressDialogs, AStormOfReportsWhileTheDialogClosesEndsCalmly) {
    // Only what this test reads is recorded. Each report the dialog handles
    // before it ends redraws the bar, and on a loaded machine it handles
    // most of the storm's 2,200: the suite's list would then record more
    // calls than the log holds.
    const E2E::CRecording recording(L"gdiplus.GdipLoadImageFromFile;user32.EndDialog");
    ForBothJobs([&](CJobRun& job) {
        job.Key(job.Dialog(), VK_ESCAPE);
        std::optional<Sim::MessageBoxInfo> box = WaitForQuestion(job);
        ASSERT_TRUE(box.has_value());

        const int values[] = {INT_MIN, -1, 0, 99, 100, 101, INT_MAX};
        const UINT progress = Sim::MessageId(L"KestrelProgress");
        const HWND hDialog = job.Dialog();
        std::thread storm([&] {
            for (int i = 0; i < 2000; ++i) {
                ::PostMessageW(hDialog, progress, (i / 7) % 2, values[i % 7]);
                if (i % 10 == 0) Sim::SignalProgress(job.job(), values[(i / 10) % 7], (i / 20) % 2 != 0);
            }
        });
        ASSERT_TRUE(Sim::PressButton(*box, IDYES));
        storm.join();
        ASSERT_TRUE(job.WaitForExit());
        EXPECT_EQ(job.Process().ExitCode(), std::optional<DWORD>(0));
        const std::string completed = job.job() == Job::Backup ? "backup_completed.png" : "restore_completed.png";
        EXPECT_LE(job.CountPicture(completed), 1u);
        EXPECT_EQ(job.EndResults(), std::vector<uint32_t>{2});
    });
}

}  // namespace
