// The simulator's windows, programs, requests and command line.
#include <algorithm>
#include <atomic>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "KestrelNames.h"
#include "StandinTestSupport.h"

namespace {

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

// The buffer starts zeroed, so a failed read gives an empty title; a longer title is cut to 63
// characters.
std::wstring TitleOf(HWND hwnd) {
    wchar_t title[64] = {};
    GetWindowTextW(hwnd, title, 64);
    return title;
}

// Reads the whole record again on each call, so it can run inside a polling lambda; matches keep
// the record's order.
std::vector<Sim::ReceivedMessage> MessagesNamed(const std::string& name) {
    std::vector<Sim::ReceivedMessage> found;
    for (const Sim::ReceivedMessage& message : Sim::ReadMessages()) {
        if (message.name == name) found.push_back(message);
    }
    return found;
}

using SimulatorTest = StandinTest;

}  // namespace

TEST_F(SimulatorTest, MainWindowIsAHiddenDialogThatRecordsRegisteredMessages) {
    std::atomic<int> callbacks{0};
    Sim::CMainWindow::Options options;
    options.onMessage = [&](const Sim::ReceivedMessage&) { ++callbacks; };
    Sim::CMainWindow main;
    ASSERT_TRUE(main.Start(options));
    HWND hwnd = main.Handle();
    // Default options make a window of the dialog class with the main title, and it starts hidden.
    EXPECT_EQ(hwnd, FindWindowW(Kestrel::kDialogClassW, Kestrel::kMainWindowTitleW));
    EXPECT_FALSE(main.IsVisible());

    // Sent first, so that the order of the records is fixed.
    EXPECT_EQ(1, SendMessageW(hwnd, Sim::MessageId(Kestrel::kMsgClickFirstButtonW), 0, -7));
    const UINT update = Sim::MessageId(Kestrel::kMsgUpdateDriveListW);
    // WM_USER + 1 is not a registered message, so only two records are expected, even though three
    // messages arrive.
    ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 1, 5, 6));
    ASSERT_TRUE(PostMessageW(hwnd, update, 3, 4));
    // The posts arrive on the window's thread, so the test polls until both records are in.
    ASSERT_TRUE(Sim::WaitUntil([] { return Sim::ReadMessages().size() >= 2; }, 5000));

    std::vector<Sim::ReceivedMessage> messages = Sim::ReadMessages();
    ASSERT_EQ(2u, messages.size()) << "only registered messages are recorded";
    EXPECT_EQ(Kestrel::kMsgClickFirstButtonA, messages[0].name);
    EXPECT_EQ(-7, messages[0].lParam);
    EXPECT_EQ(Kestrel::kMsgUpdateDriveListA, messages[1].name);
    EXPECT_EQ(update, messages[1].message);
    EXPECT_EQ(3, messages[1].wParam);
    EXPECT_EQ(4, messages[1].lParam);
    EXPECT_EQ(hwnd, messages[1].window);
    EXPECT_EQ(GetCurrentProcessId(), messages[1].processId);
    // One callback for each recorded message, and none for the unregistered WM_USER one.
    EXPECT_EQ(2, callbacks.load());

    main.Destroy();
    // Destroy removes the window, so the same lookup that found it now finds nothing.
    EXPECT_EQ(nullptr, FindWindowW(Kestrel::kDialogClassW, Kestrel::kMainWindowTitleW));
}

TEST_F(SimulatorTest, MainWindowOfAnotherClassCanStartVisibleAndBeClosedFromOutside) {
    Sim::CMainWindow::Options options;
    options.className = L"KestrelTestMainWindow";
    options.visible = true;
    Sim::CMainWindow main;
    ASSERT_TRUE(main.Start(options));
    EXPECT_EQ(L"KestrelTestMainWindow", ClassOf(main.Handle()));
    EXPECT_EQ(std::wstring(Kestrel::kMainWindowTitleW), TitleOf(main.Handle()));
    EXPECT_TRUE(main.IsVisible());
    // The className option replaces the dialog class, so no window of that class exists here.
    EXPECT_EQ(nullptr, FindWindowW(Kestrel::kDialogClassW, Kestrel::kMainWindowTitleW));

    ASSERT_TRUE(PostMessageW(main.Handle(), Sim::MessageId(Kestrel::kMsgDesktopDriveChangeW), 0, 0));
    // A registered message reaches a window of another class and is recorded like one sent to the
    // dialog.
    ASSERT_TRUE(Sim::WaitUntil([] { return !MessagesNamed(Kestrel::kMsgDesktopDriveChangeA).empty(); }, 5000));
    ASSERT_TRUE(PostMessageW(main.Handle(), WM_CLOSE, 0, 0));
    EXPECT_TRUE(main.WaitUntilClosed(5000));
}

// Matching needs the whole class and the whole title, in any case: a prefix of either, or a
// trailing space, finds nothing. A process id of 0 still finds this process's window.
TEST_F(SimulatorTest, AProcessWindowIsFoundByItsWholeClassAndTitleInAnyCase) {
    Sim::CMainWindow dialog;
    ASSERT_TRUE(dialog.Start());
    Sim::CMainWindow::Options options;
    options.className = L"KestrelTestMainWindow";
    Sim::CMainWindow plain;
    ASSERT_TRUE(plain.Start(options));
    const DWORD self = GetCurrentProcessId();
    struct Case {
        DWORD processId;
        const wchar_t* className;
        const wchar_t* title;
        HWND found;
    };
    const Case cases[] = {
        {self, Kestrel::kDialogClassW, Kestrel::kMainWindowTitleW, dialog.Handle()},
        {self, L"kestreltestmainwindow", L"KESTREL", plain.Handle()},
        {0, L"KestrelTestMainWindow", nullptr, plain.Handle()},
        {self, L"KestrelTestMainWindo", nullptr, nullptr},
        {self, L"KestrelTestMainWindow", L"Kestre", nullptr},
        {self, L"KestrelTestMainWindow", L"Kestrel ", nullptr},
        // Only this process registered the class.
        {self + 4, L"KestrelTestMainWindow", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // The trace names each case, because a failure inside the loop otherwise shows no case.
        SCOPED_TRACE(::testing::Message() << c.processId << " " << (c.className ? c.className : L"(any)") << " "
                                          << (c.title ? c.title : L"(any)"));
        EXPECT_EQ(c.found, Sim::FindWindowOfProcess(c.processId, c.className, c.title));
    }
    // Hidden ones too, every match.
    std::vector<HWND> both = Sim::WindowsOfProcess(self, nullptr, Kestrel::kMainWindowTitleW);
    std::sort(both.begin(), both.end());
    std::vector<HWND> expected = {dialog.Handle(), plain.Handle()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, both);
}

TEST_F(SimulatorTest, SyncProgramRecordsHowItWasStartedAndItsClose) {
    struct Case {
        int showCommand;
        bool visible;
    };
    for (const Case& c : {Case{SW_HIDE, false}, Case{SW_SHOWNORMAL, true}}) {
        SCOPED_TRACE(c.showCommand);
        // Clearing first makes events[0] this round's start, not a start left from the round
        // before.
        Sim::ClearSyncEvents();
        Sim::CProcess sync;
        ASSERT_TRUE(sync.Start(Kestrel::kSyncProgramFileW, L"", c.showCommand));
        // The program records its start before the test looks for its window.
        ASSERT_TRUE(Sim::WaitUntil([] { return !Sim::ReadSyncEvents().empty(); }, 10000));
        HWND hwnd = Sim::FindWindowOfProcess(sync.Id(), nullptr, Kestrel::kSyncWindowTitleW);
        ASSERT_NE(nullptr, hwnd);
        EXPECT_EQ(c.visible, IsWindowVisible(hwnd) != FALSE);

        ASSERT_TRUE(PostMessageW(hwnd, WM_CLOSE, 0, 0));
        ASSERT_TRUE(sync.WaitForExit(10000));
        // value_or(99) makes a missing exit code fail the check, where a default of 0 would pass.
        EXPECT_EQ(0u, sync.ExitCode().value_or(99));

        std::vector<Sim::SyncEvent> events = Sim::ReadSyncEvents();
        // Exactly two records: the start, with the show command it was given, then the close, with
        // the 0, 0 that the WM_CLOSE post carried.
        ASSERT_EQ(2u, events.size());
        EXPECT_EQ(Sim::SyncEvent::Kind::Start, events[0].kind);
        EXPECT_EQ(sync.Id(), events[0].processId);
        EXPECT_EQ(c.showCommand, events[0].showCommand.value_or(-1));
        EXPECT_EQ(Sim::SyncEvent::Kind::Close, events[1].kind);
        EXPECT_EQ(0, events[1].wParam);
        EXPECT_EQ(0, events[1].lParam);
    }
}

// The sync program ends with the process that started it, also when that
// process was gone before the sync program looked for it: a test that kills
// the animation program at once must not leave a sync program behind, which
// would hold the test's output open. The starter here is a process made
// suspended, named as the sync program's parent, and ended before the sync
// program runs.
TEST_F(SimulatorTest, SyncProgramEndsWhenItsStarterIsGoneBeforeItLooks) {
    Sim::ClearSyncEvents();
    const std::wstring path = Sim::BinFolder() + L"\\" + Kestrel::kSyncProgramFileW;
    std::wstring starterLine = L"\"" + path + L"\"";
    STARTUPINFOW plain{};
    plain.cb = sizeof plain;
    PROCESS_INFORMATION starter{};
    // The starter is made suspended and is never resumed: it serves only as a parent handle and as
    // a process that can be ended before the sync program runs.
    ASSERT_TRUE(CreateProcessW(path.c_str(), starterLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                               nullptr, &plain, &starter));
    CloseHandle(starter.hThread);

    SIZE_T size = 0;
    // The first call, with no list, only reports the size the list needs; the second call sets up
    // the list in a buffer of that size.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<BYTE> attributes(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    ASSERT_TRUE(InitializeProcThreadAttributeList(list, 1, 0, &size));
    // PROC_THREAD_ATTRIBUTE_PARENT_PROCESS names the starter, not this test, as the sync program's
    // parent.
    ASSERT_TRUE(UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PARENT_PROCESS, &starter.hProcess,
                                          sizeof starter.hProcess, nullptr, nullptr));
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = list;
    std::wstring syncLine = starterLine;
    PROCESS_INFORMATION sync{};
    // The sync program is also made suspended, so its starter can be ended before any of its code
    // runs.
    const BOOL bStarted =
        CreateProcessW(path.c_str(), syncLine.data(), nullptr, nullptr, FALSE,
                       CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo, &sync);
    DeleteProcThreadAttributeList(list);
    // The starter is ended and waited on before the start is checked. A failed start then still
    // leaves no starter behind, and a successful one resumes only after the parent is gone.
    TerminateProcess(starter.hProcess, 0);
    WaitForSingleObject(starter.hProcess, 10000);
    CloseHandle(starter.hProcess);
    ASSERT_TRUE(bStarted);
    ResumeThread(sync.hThread);
    CloseHandle(sync.hThread);

    const bool bEnded = WaitForSingleObject(sync.hProcess, 10000) == WAIT_OBJECT_0;
    // A sync program still running after 10 s is ended here, so that a failure does not leave it
    // holding the test's output open.
    if (!bEnded) TerminateProcess(sync.hProcess, 1);
    CloseHandle(sync.hProcess);
    EXPECT_TRUE(bEnded) << "the sync program outlived its starter";
    std::vector<Sim::SyncEvent::Kind> kinds;
    for (const Sim::SyncEvent& event : Sim::ReadSyncEvents()) kinds.push_back(event.kind);
    // The program records its start, then that its starter was gone, and it records no close.
    EXPECT_EQ(kinds,
              (std::vector<Sim::SyncEvent::Kind>{Sim::SyncEvent::Kind::Start, Sim::SyncEvent::Kind::StarterGone}));
}

TEST_F(SimulatorTest, ProgressReachesTheEventAndTheProgressDialog) {
    // As the animation program makes it; the Backup event is nobody's here.
    HANDLE restore = CreateEventW(nullptr, FALSE, FALSE, Kestrel::kEventProgressRestoreW);
    ASSERT_NE(nullptr, restore);
    bool existed = false;
    // existed comes back true because the event was made above; the call also stores the percent
    // and the failure flag in the script.
    ASSERT_TRUE(Sim::SignalProgress(Sim::Job::Restore, 37, true, &existed));
    EXPECT_TRUE(existed);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(restore, 0));
    // The first zero-time wait takes the signal, so the second one times out.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(restore, 0)) << "auto-reset";
    EXPECT_EQ(37, Sim::ReadScript().percent);
    EXPECT_TRUE(Sim::ReadScript().failed);
    CloseHandle(restore);

    EXPECT_FALSE(Sim::PostProgress(50)) << "no progress dialog yet";
    Sim::CMainWindow::Options options;
    // A window with the Backup title serves as the progress dialog: a lookup for Restore finds
    // nothing, and the default lookup finds this window.
    options.title = Kestrel::kBackupWindowTitleW;
    Sim::CMainWindow backup;
    ASSERT_TRUE(backup.Start(options));
    EXPECT_EQ(nullptr, Sim::FindProgressWindow(Sim::Job::Restore));
    EXPECT_EQ(backup.Handle(), Sim::FindProgressWindow());

    // A sent progress message returns the dialog's answer, 1.
    EXPECT_EQ(1, Sim::SendProgress(60).value_or(0));
    ASSERT_TRUE(Sim::PostProgress(100, true));
    // A negative percent goes through unchanged, and Job::Backup reaches the same window.
    ASSERT_TRUE(Sim::PostProgress(-5, false, Sim::Job::Backup));
    ASSERT_TRUE(Sim::WaitUntil([] { return MessagesNamed(Kestrel::kMsgProgressA).size() == 3; }, 5000));
    std::vector<Sim::ReceivedMessage> progress = MessagesNamed(Kestrel::kMsgProgressA);
    struct Expected {
        int64_t wParam, lParam;
    };
    // The second argument becomes wParam: 1 for a post marked failed, 0 otherwise; the percent is
    // lParam.
    const Expected expected[] = {{0, 60}, {1, 100}, {0, -5}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(expected[i].wParam, progress[i].wParam) << i;
        EXPECT_EQ(expected[i].lParam, progress[i].lParam) << i;
    }
}

namespace {

// Stands in for the agent's window on the test's own thread and keeps what it
// was sent or posted; answers 1 like the agent's handlers.
struct AgentRecorder {
    // A function-local static, because Proc is a plain window procedure and has no instance to
    // keep records in; the list outlives every AgentRecorder.
    static std::vector<MSG>& Received() {
        static std::vector<MSG> received;
        return received;
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        // Records WM_CLOSE, WM_DEVICECHANGE, WM_QUIT and every message from 0xC000 up, the range
        // RegisterWindowMessage hands out; all others go to DefWindowProcW.
        if (message == WM_CLOSE || message == WM_DEVICECHANGE || message == WM_QUIT || message >= 0xC000) {
            MSG got{};
            got.hwnd = hwnd;
            got.message = message;
            got.wParam = wParam;
            got.lParam = lParam;
            Received().push_back(got);
            return 1;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    AgentRecorder() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KestrelTestAgent";
        RegisterClassW(&wc);
        // The title makes this window the one that Sim::FindAgentWindow finds.
        hwnd = CreateWindowExW(0, wc.lpszClassName, Kestrel::kAgentWindowTitleW, WS_POPUP, 0, 0, 10, 10, nullptr,
                               nullptr, wc.hInstance, nullptr);
        // The list is static, so records left by an earlier instance are cleared here.
        Received().clear();
    }
    ~AgentRecorder() { DestroyWindow(hwnd); }
    HWND hwnd;
};

}  // namespace

TEST_F(SimulatorTest, AgentRequestsReachTheWindowTitledKestrelServ) {
    // With no agent window, a post fails and a send returns no answer at all.
    EXPECT_FALSE(Sim::PostToAgent(Sim::AgentRequest::Close)) << "no agent window yet";
    EXPECT_FALSE(Sim::SendToAgent(Sim::AgentRequest::Close).has_value());

    AgentRecorder agent;
    ASSERT_NE(nullptr, agent.hwnd);
    ASSERT_EQ(agent.hwnd, Sim::FindAgentWindow());
    const UINT save = Sim::MessageId(Kestrel::kMsgSaveSetupW);
    const UINT shutdown = Sim::MessageId(Kestrel::kMsgShutdownW);
    struct Case {
        bool send;
        Sim::AgentRequest request;
        WPARAM wParam;
        LPARAM lParam;
        UINT message;
    };
    const Case cases[] = {
        {false, Sim::AgentRequest::SaveSetup, 1, 0, save},
        {true, Sim::AgentRequest::SaveSetup, 1, 1, save},
        {false, Sim::AgentRequest::Shutdown, 0, 0, shutdown},
        {true, Sim::AgentRequest::Shutdown, 0, 0, shutdown},
        {false, Sim::AgentRequest::DeviceChange, 7, 0, WM_DEVICECHANGE},
        {true, Sim::AgentRequest::DeviceChange, 7, 0, WM_DEVICECHANGE},
        {false, Sim::AgentRequest::Close, 0, 0, WM_CLOSE},
        {true, Sim::AgentRequest::Close, 0, 0, WM_CLOSE},
        {false, Sim::AgentRequest::Quit, 0, 0, WM_QUIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "message 0x" << std::hex << c.message << (c.send ? " sent" : " posted"));
        AgentRecorder::Received().clear();
        // The window belongs to this thread, so a sent message is handled before the send returns.
        // A posted one is handled only once this thread's queue is dispatched, which is why that
        // branch polls for the record.
        if (c.send) {
            EXPECT_EQ(1, Sim::SendToAgent(c.request, c.wParam, c.lParam).value_or(0));
        } else {
            ASSERT_TRUE(Sim::PostToAgent(c.request, c.wParam, c.lParam));
            Sim::WaitUntil([] { return !AgentRecorder::Received().empty(); }, 5000);
        }
        ASSERT_EQ(1u, AgentRecorder::Received().size());
        const MSG& got = AgentRecorder::Received()[0];
        EXPECT_EQ(c.message, got.message);
        EXPECT_EQ(c.wParam, got.wParam);
        EXPECT_EQ(c.lParam, got.lParam);
    }
    // WM_QUIT is never sent: the send gives no answer, even with the agent window present.
    EXPECT_FALSE(Sim::SendToAgent(Sim::AgentRequest::Quit).has_value()) << "WM_QUIT is only posted";
}

TEST_F(SimulatorTest, MessageBoxOfAProcessIsFoundReadAndAnswered) {
    // A dialog without the message text must not pass for a message box.
    Sim::CMainWindow main;
    ASSERT_TRUE(main.Start());
    // The main window is a dialog without a message text, so it must not be taken for a message
    // box.
    EXPECT_FALSE(Sim::FindMessageBox(GetCurrentProcessId()).has_value());

    std::atomic<int> answer{0};
    // MessageBoxW blocks until it is answered, so it runs on its own thread; answer is atomic
    // because that thread writes it while this one reads it.
    std::thread asker([&] { answer = MessageBoxW(nullptr, L"Cancel the job?", L"Kestrel Backup", MB_YESNO); });
    std::optional<Sim::MessageBoxInfo> box;
    Sim::WaitUntil([&] { return (box = Sim::FindMessageBox(GetCurrentProcessId())).has_value(); }, 10000);
    // With no box found, the box is closed by its caption, so the asking thread returns before
    // join and FAIL does not hang.
    if (!box) {
        PostMessageW(FindWindowW(Kestrel::kDialogClassW, L"Kestrel Backup"), WM_CLOSE, 0, 0);
        asker.join();
        FAIL() << "no message box found";
    }
    EXPECT_EQ(L"Kestrel Backup", box->caption);
    EXPECT_EQ(L"Cancel the job?", box->text);
    std::vector<int> ids;
    for (const Sim::MessageBoxButton& button : box->buttons) ids.push_back(button.id);
    // MB_YESNO gives its buttons in the order Yes, No.
    EXPECT_EQ((std::vector<int>{IDYES, IDNO}), ids);
    EXPECT_FALSE(Sim::FindMessageBox(GetCurrentProcessId() + 4).has_value()) << "another process has none";

    // Pressing No ends MessageBoxW, whose return value the asking thread stores in answer.
    ASSERT_TRUE(Sim::PressButton(*box, IDNO));
    asker.join();
    EXPECT_EQ(IDNO, answer.load());
}

// Help must exit 0 with nothing on stderr, and list each command on its own line, indented by two
// spaces.
TEST_F(SimulatorTest, CommandLineHelpListsEveryCommand) {
    SimRun run = RunSim(L"--help");
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_TRUE(run.err.empty()) << run.err;
    for (const char* command :
         {"reset",          "show",          "set percent", "set failed",     "set stored",
          "set stored-raw", "set offer",     "set admit",   "set reports",    "set language",
          "set null-table", "calls",         "messages",    "sync",           "main",
          "progress",       "post-progress", "agent save",  "agent shutdown", "agent devicechange",
          "agent close",    "agent quit",    "demo"})
        EXPECT_NE(std::string::npos, run.out.find(std::string("  ") + command)) << command;
}

// Usage errors exit with 2; a command that cannot find its target, such as the agent window, exits
// with 1. Each error is one line on stderr and writes nothing on stdout.
TEST_F(SimulatorTest, CommandLineRejectsBadCommandsInOneLine) {
    struct Case {
        const wchar_t* arguments;
        DWORD exitCode;
        const char* error;
    };
    const Case cases[] = {
        {L"set percent abc", 2, "kestrel-sim: set percent: expected an integer, got \"abc\"\n"},
        {L"frobnicate", 2, "kestrel-sim: unknown command \"frobnicate\" (kestrel-sim --help lists them)\n"},
        {L"agent save 1", 2, "kestrel-sim: agent save: expected L (1 create, 0 delete)\n"},
        {L"set admit C1 0", 2, "kestrel-sim: set admit: expected drive letters A-Z or all, got \"C1\"\n"},
        {L"calls --verbose", 2, "kestrel-sim: calls: unknown option \"--verbose\"\n"},
        {L"", 2, "kestrel-sim: expected a command (kestrel-sim --help lists them)\n"},
        {L"agent close", 1, "kestrel-sim: agent close: no window titled \"KestrelServ\"\n"},
    };
    for (const Case& c : cases) {
        SimRun run = RunSim(c.arguments);
        EXPECT_EQ(c.exitCode, run.exitCode) << c.error;
        EXPECT_EQ(c.error, run.err);
        EXPECT_EQ("", run.out) << c.error;
    }
}

TEST_F(SimulatorTest, CommandLineScriptsTheSameStateAsTheLibrary) {
    // The percent is first set to 5 here, so a 42 afterwards shows that the command line changed
    // it.
    Sim::SetPercent(5);
    SimRun run = RunSim(
        L"set percent 42 ; set admit D 0 ; set stored-raw ABCDEFGHIJKLMNOPQRSTUVWXYZ ; "
        L"set language de ; set null-table on; set offer 3");
    ASSERT_EQ(0u, run.exitCode) << run.err;
    Sim::Script script = Sim::ReadScript();
    EXPECT_EQ(42, script.percent);
    EXPECT_EQ(0, script.admit['D' - 'A']);
    EXPECT_EQ(1, script.admit['C' - 'A']);
    EXPECT_EQ("ABCDEFGHIJKLMNOPQRSTUVWXYZ", script.storedList);
    EXPECT_FALSE(script.storedTerminated);
    EXPECT_EQ(0x0407, script.language);
    EXPECT_TRUE(script.nullTextTable);
    EXPECT_EQ(3, script.offerAnswer.value_or(0));

    // A chain stops at its first bad command.
    run = RunSim(L"set percent 7 ; set percent x ; set percent 9");
    EXPECT_EQ(2u, run.exitCode);
    EXPECT_EQ(7, Sim::ReadScript().percent);

    // reset brings the percent back to 0 and every drive's admit to 1, which show prints as one
    // line for all.
    run = RunSim(L"reset ; show");
    ASSERT_EQ(0u, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("admit       1 for all")) << run.out;
    EXPECT_EQ(0, Sim::ReadScript().percent);
}
