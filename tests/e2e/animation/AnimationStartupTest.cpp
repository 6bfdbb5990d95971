// QuillonAnimations from process start to process end, as the product's other
// processes see it: which dialog comes up for which command line, the
// already-running notice, the hand-back to the main window, the mutex, and the
// strings library and GDI+ being opened and shut down on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/AnimationE2E.h"

namespace {

using namespace AnimationE2E;
using Sim::Call;
using Sim::Job;
using Standin::Library;

std::vector<int32_t> GlossaEntriesOf(DWORD processId) {
    std::vector<int32_t> entries;
    for (const Call& c : CallsOf(processId)) {
        if (c.library == Library::Glossa) entries.push_back(c.entry);
    }
    return entries;
}

// Ends the dialog the way the Esc key does: the cancel question, answered
// Yes.
void CancelDialog(const Sim::CProcess& program, HWND hDialog) {
    ::PostMessageW(hDialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    std::optional<Sim::MessageBoxInfo> box = WaitForMessageBox(program);
    ASSERT_TRUE(box.has_value());
    ASSERT_TRUE(Sim::PressButton(*box, IDYES));
}

// GDI+ start-up and shut-down of one process, as the recorder saw them.
std::vector<std::string> GdiplusCallsOf(DWORD processId) {
    CCallReader recorded(CCallReader::kFromStart);
    recorded.Follow(processId);
    std::vector<std::string> calls;
    for (const RecordedCall& c : recorded.Calls()) {
        if (c.function.rfind("gdiplus.", 0) == 0) calls.push_back(c.function.substr(8));
    }
    return calls;
}

// The window messages one process registered, by name.
std::set<std::string> RegisteredBy(DWORD processId) {
    CCallReader recorded(CCallReader::kFromStart);
    recorded.Follow(processId);
    std::set<std::string> names;
    for (const RecordedCall& c : recorded.Calls("user32.RegisterWindowMessageW")) names.insert(c.Text(0));
    return names;
}

class AnimationStartup : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(UseStateFileOfSuite(L"animation"));
        // Only what the GDI+ checks and the registrations read.
        EnableRecording(L"gdiplus.GdiplusStartup;gdiplus.GdiplusShutdown;user32.RegisterWindowMessageW");
    }
    static void TearDownTestSuite() { DisableRecording(); }

    void SetUp() override { ASSERT_TRUE(Sim::Reset()); }
};

TEST_F(AnimationStartup, WithoutAJobWordTheProgramEndsSilently) {
    const wchar_t* commandLines[] = {L"", L"Copy", L"Backupx", L"Back", L"\"\"", L"Shutdown Backup", L"-Backup"};
    Sim::CMainWindow mainWindow;
    ASSERT_TRUE(mainWindow.Start());
    // They end before the mutex and share nothing: all start at once.
    std::vector<Sim::CProcess> programs(std::size(commandLines));
    for (size_t i = 0; i < std::size(commandLines); ++i) ASSERT_TRUE(programs[i].Start(kProgram, commandLines[i]));
    for (size_t i = 0; i < std::size(commandLines); ++i) {
        const wchar_t* arguments = commandLines[i];
        SCOPED_TRACE(::testing::Message() << "arguments: " << std::string(arguments, arguments + wcslen(arguments)));
        Sim::CProcess& program = programs[i];
        // A dialog or a notice would hold the process; it ends on its own.
        ASSERT_TRUE(program.WaitForExit(kExitTimeoutMs));
        // The strings library is released although it was never opened, and
        // GDI+ was neither started nor shut down.
        EXPECT_EQ(GlossaEntriesOf(program.Id()), std::vector<int32_t>{Standin::kTerminateAPStringW});
        EXPECT_EQ(GdiplusCallsOf(program.Id()), std::vector<std::string>{});
        // The process's static initialisation, as the trace saw it: the
        // trace was read, so no GDI+ call means none was made. The agent's
        // own "MyShutdown" is not among them.
        EXPECT_EQ(RegisteredBy(program.Id()),
                  (std::set<std::string>{"KestrelProgress", "Update_KestrelDriveList", "Click_KestrelFirstButton",
                                         "Save_KestrelSetup", "DesktopDriveChange"}));
        EXPECT_FALSE(mainWindow.IsVisible());
    }
}

TEST_F(AnimationStartup, AJobWordInAnyCaseRunsItsDialog) {
    struct Case {
        const wchar_t* arguments;
        Job job;
    };
    const Case cases[] = {
        {L"Backup", Job::Backup},
        {L"backup", Job::Backup},
        {L"BACKUP more words here", Job::Backup},
        {L"bAcKuP Shutdown", Job::Backup},
        {L"restore", Job::Restore},
        {L"RESTORE x Remove", Job::Restore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "arguments: " << std::string(c.arguments, c.arguments + wcslen(c.arguments)));
        ASSERT_TRUE(Sim::Reset());
        Sim::CProcess program;
        ASSERT_TRUE(program.Start(kProgram, c.arguments));
        HWND hDialog = WaitForProgressWindow(program, c.job);
        ASSERT_NE(hDialog, nullptr);
        EXPECT_EQ(ProgressWindowOf(program.Id(), c.job == Job::Backup ? Job::Restore : Job::Backup), nullptr);
        EXPECT_TRUE(MutexExists());

        CancelDialog(program, hDialog);
        ASSERT_TRUE(program.WaitForExit(kExitTimeoutMs));
        EXPECT_FALSE(MutexExists());

        // LanguageType, then InitAPStringW(2, language, &table); at the end
        // TerminateAPStringW(&table) with the same address.
        const std::vector<Call> calls = CallsOf(program.Id());
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_TRUE(calls[0].Is(Library::Glossa, Standin::kLanguageType));
        ASSERT_TRUE(calls[1].Is(Library::Glossa, Standin::kInitAPStringW));
        ASSERT_EQ(calls[1].args.size(), 3u);
        EXPECT_EQ(calls[1].args[0], 2);
        EXPECT_EQ(calls[1].args[1], calls[0].result);
        EXPECT_NE(calls[1].args[2], 0);
        ASSERT_TRUE(calls[2].Is(Library::Glossa, Standin::kTerminateAPStringW));
        ASSERT_EQ(calls[2].args.size(), 1u);
        EXPECT_EQ(calls[2].args[0], calls[1].args[2]);

        EXPECT_EQ(GdiplusCallsOf(program.Id()), (std::vector<std::string>{"GdiplusStartup", "GdiplusShutdown"}));
    }
}

TEST_F(AnimationStartup, ASecondStartShowsOnlyTheNotice) {
    const wchar_t** table = CurrentTextTable();
    ASSERT_NE(table, nullptr);
    const std::wstring caption = TextEntry(table, 1);
    const std::wstring alreadyRunning = TextEntry(table, 3);
    Sim::CProcess first;
    ASSERT_TRUE(first.Start(kProgram, L"Backup"));
    HWND hDialog = WaitForProgressWindow(first, Job::Backup);
    ASSERT_NE(hDialog, nullptr);

    for (const wchar_t* job : {L"Restore", L"backup"}) {
        Sim::CProcess second;
        ASSERT_TRUE(second.Start(kProgram, job));
        std::optional<Sim::MessageBoxInfo> box = WaitForMessageBox(second);
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->caption, caption);
        EXPECT_EQ(box->text, alreadyRunning);
        ASSERT_EQ(box->buttons.size(), 1u);
        EXPECT_EQ(box->buttons[0].id, IDOK);
        // No dialog of its own, and the first one goes on undisturbed.
        EXPECT_EQ(ProgressWindowOf(second.Id(), Job::Restore), nullptr);
        EXPECT_EQ(ProgressWindowOf(second.Id(), Job::Backup), nullptr);

        ASSERT_TRUE(Sim::PressButton(*box, IDOK));
        ASSERT_TRUE(second.WaitForExit(kExitTimeoutMs));
        EXPECT_EQ(GlossaEntriesOf(second.Id()), (std::vector<int32_t>{Standin::kLanguageType, Standin::kInitAPStringW,
                                                                      Standin::kTerminateAPStringW}));
        EXPECT_EQ(GdiplusCallsOf(second.Id()), (std::vector<std::string>{"GdiplusStartup", "GdiplusShutdown"}));
        EXPECT_TRUE(first.IsRunning());
        EXPECT_EQ(ProgressWindowOf(first.Id(), Job::Backup), hDialog);
        EXPECT_TRUE(MutexExists());
    }

    CancelDialog(first, hDialog);
    ASSERT_TRUE(first.WaitForExit(kExitTimeoutMs));
    EXPECT_FALSE(MutexExists());
}

TEST_F(AnimationStartup, ANullTextTableGivesAnEmptyNoticeNotACrash) {
    Sim::CProcess first;
    ASSERT_TRUE(first.Start(kProgram, L"Backup"));
    HWND hDialog = WaitForProgressWindow(first, Job::Backup);
    ASSERT_NE(hDialog, nullptr);

    Sim::SetNullTextTable(true);
    Sim::CProcess second;
    ASSERT_TRUE(second.Start(kProgram, L"Backup"));
    std::optional<Sim::MessageBoxInfo> box = WaitForMessageBox(second);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, L"");
    ASSERT_TRUE(Sim::PressButton(*box, IDOK));
    ASSERT_TRUE(second.WaitForExit(kExitTimeoutMs));
    EXPECT_EQ(second.ExitCode(), 0u);

    CancelDialog(first, hDialog);
    ASSERT_TRUE(first.WaitForExit(kExitTimeoutMs));
}

TEST_F(AnimationStartup, WhenTheDialogEndsOnlyTheMainDialogWindowIsBroughtForward) {
    struct Case {
        const char* what;
        std::wstring className;  // empty: a "#32770" dialog
        bool shown;
    };
    const Case cases[] = {
        {"the main program's dialog window", L"", true},
        {"a window titled Kestrel of another class", L"KestrelNotTheMainWindow", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sim::CMainWindow mainWindow;
        Sim::CMainWindow::Options options;
        options.className = c.className;
        options.visible = false;
        ASSERT_TRUE(mainWindow.Start(options));

        Sim::CProcess program;
        ASSERT_TRUE(program.Start(kProgram, L"Backup"));
        HWND hDialog = WaitForProgressWindow(program, Job::Backup);
        ASSERT_NE(hDialog, nullptr);
        EXPECT_FALSE(mainWindow.IsVisible());

        CancelDialog(program, hDialog);
        ASSERT_TRUE(program.WaitForExit(kExitTimeoutMs));
        EXPECT_EQ(mainWindow.IsVisible(), c.shown);
        if (c.shown) {
            EXPECT_TRUE(mainWindow.IsForeground());
        }
    }
}

}  // namespace
