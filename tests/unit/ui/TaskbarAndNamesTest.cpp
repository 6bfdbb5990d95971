// What the progress dialogs offer beyond their picture: the bar on the
// taskbar button (recorded through the taskbar seam, on a window of the
// test's own), the buttons' names for screen readers (recorded through the
// annotation seam), and that neither changes the composed picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <vector>

#include <oleacc.h>

#include "AccessibleNames.h"
#include "BmpProgressCtrl.h"
#include "MyButton.h"
#include "TaskbarProgress.h"
#include "UiTestSupport.h"
#include "support/FailingAllocations.h"

namespace {

using UiTest::FixtureName;
using UiTest::Pixels;

// --- the taskbar ------------------------------------------------------------------

// The calls one taskbar list was asked, shared with the test; a call named
// in failOnce fails the first time.
struct TaskbarLog {
    std::vector<std::string> calls;
    std::optional<std::string> failOnce;
    // The tooltips, apart: the bar's calls above do not depend on them.
    std::vector<std::string> tooltips;
    bool bRefuseTooltips = false;
    int nLists = 0;
    bool bNoList = false;
    bool bOffThread = false;  // a call came on another thread than the window's
    DWORD nWindowThread = ::GetCurrentThreadId();
};

class CFakeTaskbarButton : public ITaskbarButton {
public:
    explicit CFakeTaskbarButton(TaskbarLog& log) : m_log(log) {}
    HRESULT SetProgressState(HWND, TBPFLAG state) override {
        const char* name = state == TBPF_NOPROGRESS ? "none"
                           : state == TBPF_NORMAL   ? "normal"
                           : state == TBPF_ERROR    ? "error"
                                                    : "other";
        return Record(std::string("state ") + name);
    }
    HRESULT SetProgressValue(HWND, ULONGLONG nCompleted, ULONGLONG nTotal) override {
        return Record("value " + std::to_string(nCompleted) + (nTotal == 100 ? "" : "/" + std::to_string(nTotal)));
    }
    HRESULT SetThumbnailTooltip(HWND, const wchar_t* pszTip) override {
        if (::GetCurrentThreadId() != m_log.nWindowThread) m_log.bOffThread = true;
        m_log.tooltips.push_back(pszTip != nullptr ? std::string(pszTip, pszTip + wcslen(pszTip)) : "(null)");
        return m_log.bRefuseTooltips ? E_FAIL : S_OK;
    }

private:
    HRESULT Record(const std::string& call) {
        if (::GetCurrentThreadId() != m_log.nWindowThread) m_log.bOffThread = true;
        m_log.calls.push_back(call);
        if (m_log.failOnce == call) {
            m_log.failOnce.reset();
            return E_FAIL;
        }
        return S_OK;
    }
    TaskbarLog& m_log;
};

CTaskbarProgress::ButtonFactory FakeFactory(TaskbarLog& log) {
    return [&log]() -> std::unique_ptr<ITaskbarButton> {
        if (log.bNoList) return nullptr;
        ++log.nLists;
        return std::make_unique<CFakeTaskbarButton>(log);
    };
}

// A top-level window with a taskbar button, whose own procedure records the
// messages that reach it.
std::vector<UINT> g_reached;
LRESULT CALLBACK RecordingProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    g_reached.push_back(message);
    return ::DefWindowProcW(hWnd, message, wParam, lParam);
}

HWND MakeWindow() {
    static const ATOM s_atom = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &RecordingProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KestrelTaskbarTestWindow";
        return ::RegisterClassW(&wc);
    }();
    return ::CreateWindowExW(WS_EX_APPWINDOW, MAKEINTATOM(s_atom), L"Backup", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                             ::GetModuleHandleW(nullptr), nullptr);
}

// Serves what was posted to this thread so far.
void Drain() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
}

void Announce(HWND hWnd) {
    ::PostMessageW(hWnd, CTaskbarProgress::ButtonCreatedMessage(), 0, 0);
    Drain();
}

std::string Describe(const std::vector<std::string>& calls) {
    std::string text = "[";
    for (const std::string& c : calls) text += (text.size() > 1 ? ", " : "") + c;
    return text + "]";
}

TEST(TaskbarProgressTest, FollowsTheBarUntilTheJobEndsThenStaysFrozen) {
    enum class Op { Announce, Pos, Succeed, Fail, Destroy };
    struct Step {
        Op op;
        int n;
        std::vector<std::string> calls;  // made by this step
    };
    struct Row {
        const char* what;
        std::vector<Step> steps;
        std::optional<std::string> failOnce;
        bool bNoList = false;
    };
    const Row rows[] = {
        {"a job that ends well",
         {{Op::Pos, 30, {}},  // nothing before the shell announces the button
          {Op::Announce, 0, {"state normal", "value 30"}},
          {Op::Pos, 30, {}},
          {Op::Pos, 150, {"value 100"}},  // held to 0..100
          {Op::Pos, -3, {"value 0"}},
          {Op::Pos, 99, {"value 99"}},
          {Op::Succeed, 0, {"value 100", "state none"}},
          {Op::Pos, 100, {}},  // frozen after completion
          {Op::Fail, 0, {}},
          {Op::Destroy, 0, {}}},
         std::nullopt},
        {"a job that fails",
         {{Op::Announce, 0, {"state normal", "value 0"}},
          {Op::Pos, 40, {"value 40"}},
          {Op::Fail, 0, {"value 100", "state error"}},
          {Op::Pos, 100, {}},
          {Op::Succeed, 0, {}},
          {Op::Destroy, 0, {"state none"}}},
         std::nullopt},
        {"a cancelled job",
         {{Op::Announce, 0, {"state normal", "value 0"}},
          {Op::Pos, 10, {"value 10"}},
          {Op::Destroy, 0, {"state none"}}},
         std::nullopt},
        {"a job that ended before the announcement",
         {{Op::Pos, 60, {}}, {Op::Fail, 0, {}}, {Op::Announce, 0, {"state normal", "value 100", "state error"}}},
         std::nullopt},
        {"a shell that restarts: the new list is told everything",
         {{Op::Announce, 0, {"state normal", "value 0"}},
          {Op::Pos, 20, {"value 20"}},
          {Op::Announce, 0, {"state normal", "value 20"}}},
         std::nullopt},
        {"a call that fails: nothing more until the next announcement",
         {{Op::Pos, 30, {}},
          {Op::Announce, 0, {"state normal", "value 30"}},
          {Op::Pos, 40, {}},
          {Op::Succeed, 0, {}},
          {Op::Announce, 0, {"state normal", "value 100", "state none"}}},
         "value 30",
         false},
        {"no taskbar list",
         {{Op::Announce, 0, {}}, {Op::Pos, 50, {}}, {Op::Succeed, 0, {}}, {Op::Destroy, 0, {}}},
         std::nullopt,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TaskbarLog log;
        log.failOnce = row.failOnce;
        log.bNoList = row.bNoList;
        CTaskbarProgress taskbar(FakeFactory(log));
        HWND hWnd = MakeWindow();
        ASSERT_NE(hWnd, nullptr);
        taskbar.Attach(hWnd);
        g_reached.clear();
        for (const Step& step : row.steps) {
            SCOPED_TRACE(::testing::Message() << "step " << static_cast<int>(step.op) << " " << step.n);
            log.calls.clear();
            switch (step.op) {
            case Op::Announce:
                Announce(hWnd);
                break;
            case Op::Pos:
                taskbar.SetPos(step.n);
                break;
            case Op::Succeed:
                taskbar.Complete(true);
                break;
            case Op::Fail:
                taskbar.Complete(false);
                break;
            case Op::Destroy:
                ::DestroyWindow(hWnd);
                break;
            }
            EXPECT_EQ(log.calls, step.calls) << Describe(log.calls);
        }
        if (::IsWindow(hWnd)) ::DestroyWindow(hWnd);
        EXPECT_FALSE(log.bOffThread);
        // The window's own procedure still got its messages, the shell's
        // announcement included.
        EXPECT_NE(std::find(g_reached.begin(), g_reached.end(), CTaskbarProgress::ButtonCreatedMessage()),
                  g_reached.end());
        EXPECT_NE(std::find(g_reached.begin(), g_reached.end(), static_cast<UINT>(WM_NCDESTROY)), g_reached.end());
    }
}

// A worker that reports more positions than the window's thread is given
// time to take, with every allocation of its own failing: a report must need
// none, or an exhausted heap would end the worker before its job.
struct WorkerReports {
    CTaskbarProgress* pTaskbar;
    int nThrown = 0;
};
DWORD WINAPI ReportFromWorker(LPVOID pParam) {
    auto* pReports = static_cast<WorkerReports*>(pParam);
    TestSupport::FailAllocations(1000000);
    for (int i = 1; i <= 100; ++i) {
        try {
            pReports->pTaskbar->SetPos(i);
        } catch (const std::bad_alloc&) {
            ++pReports->nThrown;
        }
    }
    try {
        pReports->pTaskbar->Complete(true);
    } catch (const std::bad_alloc&) {
        ++pReports->nThrown;
    }
    TestSupport::FailAllocations(0);
    return 0;
}

TEST(TaskbarProgressTest, AWorkersReportsArePostedToTheWindowsThread) {
    TaskbarLog log;
    CTaskbarProgress taskbar(FakeFactory(log));
    HWND hWnd = MakeWindow();
    taskbar.Attach(hWnd);
    Announce(hWnd);
    ASSERT_EQ(log.calls, (std::vector<std::string>{"state normal", "value 0"}));

    // This thread serves no messages while it waits: a worker that waited
    // for it would never end.
    WorkerReports reports{&taskbar};
    HANDLE hWorker = ::CreateThread(nullptr, 0, &ReportFromWorker, &reports, 0, nullptr);
    ASSERT_NE(hWorker, nullptr);
    EXPECT_EQ(::WaitForSingleObject(hWorker, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    ::CloseHandle(hWorker);
    EXPECT_EQ(reports.nThrown, 0);
    EXPECT_EQ(log.calls.size(), 2u) << "nothing shown off the window's thread";

    // Every post shows what was reported by then: the completion, once.
    Drain();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"state normal", "value 0", "value 100", "state none"}))
        << Describe(log.calls);
    EXPECT_FALSE(log.bOffThread);
    ::DestroyWindow(hWnd);
}

// A taskbar on the fake list, attached to a window of the test's and told
// of a new list, with the test's clock and a listener that keeps every
// description of the time left that it is told.
struct ClockedTaskbar {
    TaskbarLog log;
    ULONGLONG nNow = 0;
    std::vector<std::string> told;
    CTaskbarProgress taskbar{FakeFactory(log), [this] { return nNow; }};
    HWND hWnd = nullptr;

    ClockedTaskbar() {
        taskbar.SetJobName(L"Backup");
        taskbar.SetTimeLeftListener([this](const wchar_t* psz) {
            told.push_back(psz != nullptr ? std::string(psz, psz + wcslen(psz)) : "(null)");
        });
        hWnd = MakeWindow();
        taskbar.Attach(hWnd);
        Announce(hWnd);
    }
};

TEST(TaskbarProgressTest, AFailedTooltipStopsTheTooltipsOnly) {
    ClockedTaskbar t;
    EXPECT_EQ(t.log.tooltips, std::vector<std::string>{"Backup: 0%, calculating the time left"});

    // A steady job, 2 % a second; the list refuses the next tooltip.
    t.log.bRefuseTooltips = true;
    t.log.calls.clear();
    for (int n = 1; n <= 10; ++n) {
        t.nNow = n * 1000ULL;
        t.taskbar.SetPos(n * 2);
    }
    t.taskbar.Complete(true);
    std::vector<std::string> expected;
    for (int n = 1; n <= 10; ++n) expected.push_back("value " + std::to_string(n * 2));
    expected.push_back("value 100");
    expected.push_back("state none");
    EXPECT_EQ(t.log.calls, expected) << Describe(t.log.calls);
    EXPECT_EQ(t.log.tooltips, (std::vector<std::string>{"Backup: 0%, calculating the time left",
                                                        "Backup: 2%, calculating the time left"}))
        << Describe(t.log.tooltips);
    // The description does not depend on the button: calculating, the
    // estimate once there was enough to go on (80 % at 2 % a second), and
    // nothing at the end.
    EXPECT_EQ(t.told, (std::vector<std::string>{"Calculating the time left", "About 40 seconds left", "(null)"}))
        << Describe(t.told);

    // A timer of the test's window, like any other, reaches the window.
    g_reached.clear();
    ::PostMessageW(t.hWnd, WM_TIMER, 0, 0);
    Drain();
    EXPECT_EQ(std::count(g_reached.begin(), g_reached.end(), static_cast<UINT>(WM_TIMER)), 1);

    // A new list is told the tooltip again; at the window's end, the
    // platform's own comes back.
    t.log.bRefuseTooltips = false;
    Announce(t.hWnd);
    ::DestroyWindow(t.hWnd);
    EXPECT_EQ(t.log.tooltips.size(), 4u) << Describe(t.log.tooltips);
    if (t.log.tooltips.size() == 4u) {
        EXPECT_EQ(t.log.tooltips[2], "Backup finished");
        EXPECT_EQ(t.log.tooltips[3], "(null)");
    }
    EXPECT_FALSE(t.log.bOffThread);
}

// Between reports the time left counts down at the ticks of the class's own
// timer, which the window's procedure never sees.
TEST(TaskbarProgressTest, ItsTimerCountsTheTimeLeftDownBetweenReports) {
    ClockedTaskbar t;
    // Two reports a minute apart: 88 % at 2 % a minute is 44 minutes.
    t.taskbar.SetPos(10);
    t.nNow = 60000;
    t.taskbar.SetPos(12);
    ASSERT_EQ(t.told.back(), "About 44 minutes left") << Describe(t.told);

    // 45 s later, with no report: 43 minutes, shown at the next tick.
    g_reached.clear();
    t.nNow = 105000;
    EXPECT_TRUE(UiTest::PumpUntil([&t] { return t.told.back() == "About 43 minutes left"; })) << Describe(t.told);
    EXPECT_EQ(t.log.tooltips.back(), "Backup: 12%, about 43 minutes left");
    EXPECT_EQ(std::count(g_reached.begin(), g_reached.end(), static_cast<UINT>(WM_TIMER)), 0);
    ::DestroyWindow(t.hWnd);
}

TEST(TaskbarProgressTest, HoldsItsSubclassOnlyWhileTheWindowLives) {
    // COM is free on this thread to begin with, and the class leaves it to
    // whoever holds the apartment.
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ::CoUninitialize();
    auto comState = [] {
        const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (SUCCEEDED(hr)) ::CoUninitialize();
        return hr;
    };

    TaskbarLog log;
    HWND hWnd = MakeWindow();
    const LONG_PTR original = ::GetWindowLongPtrW(hWnd, GWLP_WNDPROC);
    {
        CTaskbarProgress taskbar(FakeFactory(log));
        taskbar.Attach(hWnd);
        EXPECT_EQ(comState(), S_OK) << "COM left alone";
        EXPECT_NE(::GetWindowLongPtrW(hWnd, GWLP_WNDPROC), original);
    }
    // An object that goes before its window gives the window back.
    EXPECT_EQ(::GetWindowLongPtrW(hWnd, GWLP_WNDPROC), original);
    g_reached.clear();
    Announce(hWnd);
    EXPECT_EQ(g_reached, std::vector<UINT>{CTaskbarProgress::ButtonCreatedMessage()});
    EXPECT_EQ(log.nLists, 0);

    // A window that goes first: released with it.
    CTaskbarProgress taskbar(FakeFactory(log));
    taskbar.Attach(hWnd);
    ::DestroyWindow(hWnd);
    taskbar.SetPos(40);
    taskbar.Complete(false);
    EXPECT_TRUE(log.calls.empty());
}

// The subclass runs in front of the framework's procedure, outside its try:
// an exception there (an allocation, a lock) is stopped and traced, and the
// message still reaches the window.
TEST(TaskbarProgressTest, AnExceptionInTheSubclassIsStoppedAndTheMessagePassesOn) {
    class CThrowingButton : public ITaskbarButton {
    public:
        HRESULT SetProgressState(HWND, TBPFLAG) override {
            throw std::system_error(EDEADLK, std::generic_category(), "taskbar lock");
        }
        HRESULT SetProgressValue(HWND, ULONGLONG, ULONGLONG) override { return S_OK; }
        HRESULT SetThumbnailTooltip(HWND, const wchar_t*) override { return S_OK; }
    };
    struct Row {
        const char* what;
        CTaskbarProgress::ButtonFactory factory;
        const char* traced;
    };
    const Row rows[] = {
        {"making the list throws", []() -> std::unique_ptr<ITaskbarButton> { throw std::bad_alloc(); },
         "std::bad_alloc"},
        {"a call of the list throws", [] { return std::make_unique<CThrowingButton>(); }, "taskbar lock"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        UiTest::TakeTraced();
        CTaskbarProgress taskbar(row.factory);
        HWND hWnd = MakeWindow();
        ASSERT_NE(hWnd, nullptr);
        taskbar.Attach(hWnd);
        g_reached.clear();
        Announce(hWnd);
        EXPECT_EQ(g_reached, std::vector<UINT>{CTaskbarProgress::ButtonCreatedMessage()});
        const std::vector<std::string> traced = UiTest::TakeTraced();
        EXPECT_TRUE(UiTest::AnyHolds(traced, "CTaskbarProgress")) << ::testing::PrintToString(traced);
        EXPECT_TRUE(UiTest::AnyHolds(traced, row.traced)) << ::testing::PrintToString(traced);
        ::DestroyWindow(hWnd);
        EXPECT_NE(std::find(g_reached.begin(), g_reached.end(), static_cast<UINT>(WM_NCDESTROY)), g_reached.end());
    }
}

// --- the names ------------------------------------------------------------------

struct NameLog {
    std::vector<std::string> calls;
    HWND hRefused = nullptr;  // answered E_NOTIMPL, as Wine answers every one
};

class CFakeAnnotator : public IAccessibleAnnotator {
public:
    explicit CFakeAnnotator(NameLog& log) : m_log(log) {}
    HRESULT SetName(HWND hWnd, const wchar_t* pszName) override {
        m_log.calls.push_back(std::to_string(::GetDlgCtrlID(hWnd)) + " " + Narrow(pszName));
        return hWnd == m_log.hRefused ? E_NOTIMPL : S_OK;
    }
    HRESULT ClearName(HWND hWnd) override {
        m_log.calls.push_back(std::to_string(::GetDlgCtrlID(hWnd)) + " cleared");
        return S_OK;
    }
    HRESULT SetDescription(HWND hWnd, const wchar_t* pszDescription) override {
        m_log.calls.push_back(std::to_string(::GetDlgCtrlID(hWnd)) + " described " + Narrow(pszDescription));
        return hWnd == m_log.hRefused ? E_NOTIMPL : S_OK;
    }
    HRESULT ClearDescription(HWND hWnd) override {
        m_log.calls.push_back(std::to_string(::GetDlgCtrlID(hWnd)) + " description cleared");
        return S_OK;
    }

private:
    static std::string Narrow(const wchar_t* psz) { return std::string(psz, psz + wcslen(psz)); }
    NameLog& m_log;
};

class AccessibleNamesTest : public UiTest::DialogSuite {};

TEST_F(AccessibleNamesTest, NamesEachButtonFromTheTableAndTakesTheNamesOffAgain) {
    using Role = CAccessibleNames::Role;
    NameLog log;
    log.hRefused = s_dlg->GetDlgItem(IDC_UI_EDIT);
    std::vector<std::wstring> texts;
    const UINT ids[] = {IDC_UI_BUTTON_A, IDC_UI_BUTTON_B, IDC_UI_BUTTON_C, IDC_UI_EDIT, IDC_UI_LABEL};
    for (UINT id : ids) {
        wchar_t text[64] = {};
        ::GetWindowTextW(s_dlg->GetDlgItem(static_cast<int>(id)), text, 64);
        texts.push_back(text);
    }
    {
        CAccessibleNames names([&log] { return std::make_unique<CFakeAnnotator>(log); });
        names.Apply({{s_dlg->GetDlgItem(IDC_UI_BUTTON_A), Role::Cancel},
                     {s_dlg->GetDlgItem(IDC_UI_BUTTON_B), Role::Hide},
                     {s_dlg->GetDlgItem(IDC_UI_BUTTON_C), Role::Close},
                     {s_dlg->GetDlgItem(IDC_UI_EDIT), Role::ViewLog},
                     {s_dlg->GetDlgItem(IDC_UI_LABEL), Role::Completed},
                     {nullptr, Role::Failed}});  // a control that is not there
        EXPECT_EQ(log.calls, (std::vector<std::string>{"1101 Cancel", "1102 Hide", "1103 Close", "1105 View log",
                                                       "1106 Completed"}));
        EXPECT_STREQ(CAccessibleNames::NameOf(Role::Failed), L"Failed");
        // The window texts, which the skinned buttons draw, stay as they were.
        for (size_t i = 0; i < texts.size(); ++i) {
            wchar_t text[64] = {};
            ::GetWindowTextW(s_dlg->GetDlgItem(static_cast<int>(ids[i])), text, 64);
            EXPECT_EQ(texts[i], text) << ids[i];
        }
        // A description is set when it changes, taken off with an empty
        // text; once refused, no more are tried.
        log.calls.clear();
        HWND hBar = s_dlg->GetDlgItem(IDC_UI_BUTTON_A);
        for (const wchar_t* text : {L"About 3 minutes left", L"About 3 minutes left", L"", L"About 2 minutes left"})
            names.Describe(hBar, text);
        names.Describe(s_dlg->GetDlgItem(IDC_UI_EDIT), L"About 1 minute left");
        names.Describe(hBar, L"About 1 minute left");
        EXPECT_EQ(log.calls, (std::vector<std::string>{
                                 "1101 described About 3 minutes left", "1101 description cleared",
                                 "1101 described About 2 minutes left", "1105 described About 1 minute left"}));
        log.calls.clear();
        names.Clear();
        // Only what was named is taken off, once, and the description.
        EXPECT_EQ(log.calls, (std::vector<std::string>{"1101 cleared", "1102 cleared", "1103 cleared", "1106 cleared",
                                                       "1101 description cleared"}));
        log.calls.clear();
    }
    EXPECT_TRUE(log.calls.empty());
}

// The description changes that an out-of-context hook on this process sees:
// they arrive through this thread's queue in the order they were raised, so
// a marker raised after a step shows that every event of the step has come.
constexpr DWORD kMarkerEvent = EVENT_OBJECT_HELPCHANGE;
std::vector<HWND> g_descriptionChanges;
bool g_bMarkerSeen = false;
void CALLBACK OnDescriptionEvent(HWINEVENTHOOK, DWORD event, HWND hWnd, LONG idObject, LONG idChild, DWORD, DWORD) {
    if (idObject != OBJID_CLIENT || idChild != CHILDID_SELF) return;
    if (event == EVENT_OBJECT_DESCRIPTIONCHANGE) g_descriptionChanges.push_back(hWnd);
    if (event == kMarkerEvent) g_bMarkerSeen = true;
}

TEST_F(AccessibleNamesTest, TellsAssistiveToolsOnceEachTimeTheDescriptionChanges) {
    NameLog log;
    CAccessibleNames names([&log] { return std::make_unique<CFakeAnnotator>(log); });
    names.Apply({});
    HWND hBar = s_dlg->GetDlgItem(IDC_UI_PROGRESS);
    static_assert(EVENT_OBJECT_DESCRIPTIONCHANGE < kMarkerEvent);
    // Unhooked however the test ends: a hook left behind would see the
    // events of the tests after this one.
    const std::unique_ptr<std::remove_pointer_t<HWINEVENTHOOK>, decltype(&::UnhookWinEvent)> hook(
        ::SetWinEventHook(EVENT_OBJECT_DESCRIPTIONCHANGE, kMarkerEvent, nullptr, &OnDescriptionEvent,
                          ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT),
        &::UnhookWinEvent);
    ASSERT_NE(hook, nullptr);
    const struct {
        const wchar_t* text;
        size_t events;
    } steps[] = {
        {L"About 3 minutes left", 1},
        {L"About 3 minutes left", 0},
        {L"About 2 minutes left", 1},
        {nullptr, 1},  // the job's end takes the description off
        {nullptr, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::Message() << (step.text != nullptr ? step.text : L"(null)"));
        g_descriptionChanges.clear();
        names.Describe(hBar, step.text);
        g_bMarkerSeen = false;
        ::NotifyWinEvent(kMarkerEvent, hBar, OBJID_CLIENT, CHILDID_SELF);
        ASSERT_TRUE(UiTest::PumpUntil([] { return g_bMarkerSeen; }));
        EXPECT_EQ(g_descriptionChanges, std::vector<HWND>(step.events, hBar));
    }
    names.Clear();
}

// The platform's annotation service, with the names it was given and what
// it answered.
struct Annotation {
    std::wstring name;
    HRESULT answer;
};
class CPlatformWithAnswers : public IAccessibleAnnotator {
public:
    explicit CPlatformWithAnswers(std::vector<Annotation>& answers)
        : m_pPlatform(CAccessibleNames::MakePlatformAnnotator()), m_answers(answers) {}
    HRESULT SetName(HWND hWnd, const wchar_t* pszName) override {
        m_answers.push_back({pszName != nullptr ? pszName : L"(null)",
                             m_pPlatform ? m_pPlatform->SetName(hWnd, pszName) : E_NOINTERFACE});
        return m_answers.back().answer;
    }
    HRESULT ClearName(HWND hWnd) override { return m_pPlatform ? m_pPlatform->ClearName(hWnd) : E_NOINTERFACE; }
    HRESULT SetDescription(HWND hWnd, const wchar_t* pszDescription) override {
        return m_pPlatform ? m_pPlatform->SetDescription(hWnd, pszDescription) : E_NOINTERFACE;
    }
    HRESULT ClearDescription(HWND hWnd) override {
        return m_pPlatform ? m_pPlatform->ClearDescription(hWnd) : E_NOINTERFACE;
    }

private:
    std::unique_ptr<IAccessibleAnnotator> m_pPlatform;
    std::vector<Annotation>& m_answers;
};

// The name that the platform's accessibility gives a window.
std::wstring AccessibleName(HWND hWnd) {
    IAccessible* pAcc = nullptr;
    if (FAILED(::AccessibleObjectFromWindow(hWnd, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                            reinterpret_cast<void**>(&pAcc)))) {
        return L"(no object)";
    }
    VARIANT self;
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::wstring result = L"(no name)";
    if (SUCCEEDED(pAcc->get_accName(self, &name))) result = name != nullptr ? name : L"";
    ::SysFreeString(name);
    pAcc->Release();
    return result;
}

TEST_F(AccessibleNamesTest, AScreenReaderReadsTheNameWhereThePlatformKeepsIt) {
    // The platform's service is made in an apartment, as the dialogs hold one.
    const CComApartment apartment;
    std::vector<Annotation> answers;
    HWND hButton = s_dlg->GetDlgItem(IDC_UI_BUTTON_A);
    CAccessibleNames names([&answers] { return std::make_unique<CPlatformWithAnswers>(answers); });
    names.Apply({{hButton, CAccessibleNames::Role::ViewLog}});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].name, L"View log");
    if (answers[0].answer == S_OK) {
        EXPECT_EQ(AccessibleName(hButton), L"View log");
    } else {
        // Windows keeps the annotation and a reader gets it; Wine 8 answers
        // E_NOTIMPL and a reader gets the (empty) window text.
        EXPECT_EQ(answers[0].answer, E_NOTIMPL);
        EXPECT_EQ(AccessibleName(hButton), L"");
    }
    names.Clear();
}

// --- the picture -------------------------------------------------------------------

class BeyondThePictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiTest::CTestDialog::SetFadeInStarted(TRUE);
        ASSERT_TRUE(m_dlg.Create());
    }
    void TearDown() override {
        if (m_dlg.m_hWnd != nullptr) m_dlg.DestroyWindow();
    }
    UiTest::CTestDialog m_dlg;
};

TEST_F(BeyondThePictureTest, NeitherFeatureChangesTheComposedPicture) {
    CMyButton cancel, hide;
    CBmpProgressCtrl bar;
    const std::wstring red = FixtureName(L"red.bmp"), blue = FixtureName(L"blue.bmp");
    for (auto [button, id, face, x] :
         {std::tuple{&cancel, IDC_UI_BUTTON_A, &red, 180}, std::tuple{&hide, IDC_UI_BUTTON_B, &blue, 200}}) {
        ASSERT_TRUE(button->SubclassDlgItem(id, &m_dlg));
        button->InitButton(&m_dlg);
        button->LoadBitmaps(face->c_str(), face->c_str(), face->c_str());
        button->MoveWindow(x, 15, 15, 15);
    }
    ASSERT_TRUE(bar.SubclassDlgItem(IDC_UI_PROGRESS, &m_dlg));
    bar.MoveWindow(22, 72, 197, 14);
    bar.LoadBitmaps();
    bar.SetBarPos(40);
    const Pixels before = m_dlg.Compose();
    ASSERT_FALSE(before.data.empty());

    // Both features as the dialogs use them, on the platform's own services,
    // in an apartment as the dialogs hold one.
    const CComApartment apartment;
    CTaskbarProgress taskbar;
    taskbar.Attach(m_dlg.m_hWnd);
    ::SendMessageW(m_dlg.m_hWnd, CTaskbarProgress::ButtonCreatedMessage(), 0, 0);
    taskbar.SetPos(40);
    CAccessibleNames names;
    names.Apply({{cancel.m_hWnd, CAccessibleNames::Role::Cancel}, {hide.m_hWnd, CAccessibleNames::Role::Hide}});
    const Pixels after = m_dlg.Compose();
    EXPECT_EQ(after.data, before.data);
    EXPECT_EQ(::GetWindowTextLengthW(cancel.m_hWnd), 0);
    names.Clear();
}

}  // namespace
