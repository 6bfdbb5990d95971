// The framework's window plumbing, driven through real windows under the
// platform: message-map dispatch and chaining, registered messages,
// subclassing, owner-draw reflection, dialogs and worker threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Afx.h"
#include "FrameworkTestIds.h"
#include "support/FailingAllocations.h"
#include "support/TraceCapture.h"

namespace {

// What the framework traced: the lines of the exceptions it stopped.
using TestSupport::AnyHolds;
using TestSupport::TakeTraced;

// Private message ids from WM_APP up, which RecordingClassProc answers with 1000 plus their
// offset: WM_TEST_A gives 1001, WM_TEST_END 1004.
constexpr UINT WM_TEST_A = WM_APP + 1;
constexpr UINT WM_TEST_B = WM_APP + 2;
constexpr UINT WM_TEST_C = WM_APP + 3;
constexpr UINT WM_TEST_END = WM_APP + 4;

// A plain top-level window of a class whose procedure records what reaches it
// and answers 1000 + the message offset, so a test can tell who answered.
std::vector<UINT> g_classProcLog;

// Messages below WM_APP are neither logged nor answered here, so g_classProcLog only tells a test
// about the WM_APP range.
LRESULT CALLBACK RecordingClassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_APP) {
        g_classProcLog.push_back(message);
        return 1000 + (message - WM_APP);
    }
    return ::DefWindowProcW(hWnd, message, wParam, lParam);
}

void RegisterRecordingClass() {
    // The static initialiser registers the class once per process, however many windows the tests
    // create.
    static ATOM atom = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = RecordingClassProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"FrameworkTestRecording";
        return ::RegisterClassW(&wc);
    }();
    (void)atom;
}

HWND CreateRecordingWindow(DWORD dwStyle = WS_POPUP) {
    RegisterRecordingClass();
    return ::CreateWindowExW(0, L"FrameworkTestRecording", L"", dwStyle, 0, 0, 50, 50, nullptr, nullptr,
                             ::GetModuleHandleW(nullptr), nullptr);
}

// Base window whose map chains to CWnd's; its handlers log by name so a test can see which table
// answered.
class CBaseWnd : public CWnd {
public:
    static const CMessageMap* GetThisMessageMap() {
        static const CMessageMap map(CWnd::GetThisMessageMap(), {
            Msg::Message(WM_TEST_A, &CBaseWnd::OnBaseA),
            Msg::Message(WM_TEST_B, &CBaseWnd::OnBaseB),
            Msg::Command(7, BN_CLICKED, &CBaseWnd::OnClicked7),
        });
        return &map;
    }
    const CMessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

    std::vector<std::string> m_log;

protected:
    LRESULT OnBaseA(WPARAM, LPARAM) { m_log.push_back("base A"); return 1; }
    // Answers wParam + lParam, so sending 3 and 4 yields 7.
    LRESULT OnBaseB(WPARAM w, LPARAM l) { m_log.push_back("base B"); return static_cast<LRESULT>(w + l); }
    void OnClicked7() { m_log.push_back("command 7"); }
};

class CDerivedWnd : public CBaseWnd {
public:
    // Maps WM_TEST_A again, ahead of the base's entry, and adds a message known only by name,
    // whose id the test obtains by registering the same name.
    static const CMessageMap* GetThisMessageMap() {
        static const CMessageMap map(CBaseWnd::GetThisMessageMap(), {
            Msg::Message(WM_TEST_A, &CDerivedWnd::OnDerivedA),
            Msg::Registered(L"KestrelFrameworkTestMessage", &CDerivedWnd::OnRegistered),
            Msg::Message(WM_TEST_C, &CDerivedWnd::OnDefaultThenMore),
        });
        return &map;
    }
    const CMessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

private:
    LRESULT OnDerivedA(WPARAM, LPARAM) { m_log.push_back("derived A"); return 2; }
    LRESULT OnRegistered(WPARAM w, LPARAM l) { m_log.push_back("registered " + std::to_string(w) + "," + std::to_string(l)); return 77; }
    // A handler that runs the default processing first and adds to its answer.
    LRESULT OnDefaultThenMore(WPARAM, LPARAM) {
        // Default passes the current message to the procedure the window had before subclassing;
        // for WM_TEST_C that yields 1003, so the handler returns 1004.
        LRESULT r = Default();
        m_log.push_back("after default");
        return r + 1;
    }
};

TEST(CMessageMap, DispatchChainsToTheBaseAndFallsBackToTheOldProcedure) {
    HWND hWnd = CreateRecordingWindow();
    ASSERT_NE(hWnd, nullptr);
    CDerivedWnd wnd;
    // Subclassing binds the object to the handle, which FromHandlePermanent then finds, and puts
    // the object's procedure in front of the class procedure.
    ASSERT_TRUE(wnd.SubclassWindow(hWnd));
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), &wnd);
    // Registering the same name gives the same id the map's entry is matched against.
    const UINT registered = ::RegisterWindowMessageW(L"KestrelFrameworkTestMessage");

    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
        const char* handler;  // what the object logged, or "" for none
        bool oldProcCalled;
    };
    // A command entry needs both the id and the notification code: id 7 with BN_DOUBLECLICKED
    // finds no entry. For the WM_COMMAND rows the class log stays empty whichever procedure
    // answers, since only WM_APP messages are logged.
    const Case cases[] = {
        {"derived entry hides the base's", WM_TEST_A, 0, 0, 2, "derived A", false},
        {"base entry reached through the chain", WM_TEST_B, 3, 4, 7, "base B", false},
        {"registered message, id read at run time", registered, 5, 6, 77, "registered 5,6", false},
        {"handler calls Default: old procedure runs", WM_TEST_C, 0, 0, 1003 + 1, "after default", true},
        {"unmapped message goes to the old procedure", WM_TEST_END, 0, 0, 1004, "", true},
        {"command with the mapped id and code", WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), 0, 0, "command 7", false},
        {"command with another code is not taken", WM_COMMAND, MAKEWPARAM(7, BN_DOUBLECLICKED), 0, 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wnd.m_log.clear();
        g_classProcLog.clear();
        EXPECT_EQ(::SendMessageW(hWnd, c.message, c.wParam, c.lParam), c.result);
        // An empty handler string stands for no log lines at all.
        EXPECT_EQ(wnd.m_log, c.handler[0] ? std::vector<std::string>{c.handler} : std::vector<std::string>{});
        EXPECT_EQ(!g_classProcLog.empty(), c.oldProcCalled);
    }

    // Unsubclassing gives the window back its own procedure.
    EXPECT_EQ(wnd.UnsubclassWindow(), hWnd);
    g_classProcLog.clear();
    // WM_TEST_A now reaches the class procedure directly: 1000 + 1.
    EXPECT_EQ(::SendMessageW(hWnd, WM_TEST_A, 0, 0), 1001);
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
    ::DestroyWindow(hWnd);
}

TEST(CMessageMap, DestroyingTheWindowUnbindsTheObject) {
    HWND hWnd = CreateRecordingWindow();
    CDerivedWnd wnd;
    ASSERT_TRUE(wnd.SubclassWindow(hWnd));
    ::DestroyWindow(hWnd);
    // Destruction alone, with no call to UnsubclassWindow, is expected to clear the handle and the
    // permanent map entry.
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
}

// An object that destroys its own window from one of its handlers and
// deletes itself when the window is gone: the final clean-up must wait until
// that handler, and the framework's frames around it, have returned.
std::vector<std::string> g_lifeLog;

class CSelfDeletingWnd : public CWnd {
public:
    static const CMessageMap* GetThisMessageMap() {
        static const CMessageMap map(CWnd::GetThisMessageMap(), {
            Msg::Message(WM_TEST_A, &CSelfDeletingWnd::OnCloseYourself),
        });
        return &map;
    }
    const CMessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

protected:
    LRESULT OnCloseYourself(WPARAM, LPARAM) {
        g_lifeLog.push_back("destroying");
        ::DestroyWindow(m_hWnd);
        // Still this object's handler: it must still exist.
        m_nCalls += 1;
        g_lifeLog.push_back("handler returns");
        return 0;
    }
    // Deletes the object; the test expects this only after OnCloseYourself has returned, although
    // the window is destroyed inside it.
    void PostNcDestroy() override {
        g_lifeLog.push_back("final clean-up");
        delete this;
    }

private:
    int m_nCalls = 0;
};

TEST(Lifetime, AnObjectThatDestroysItsWindowFromItsHandlerIsDeletedAfterTheHandler) {
    HWND hWnd = CreateRecordingWindow();
    // Owned by its window from here: PostNcDestroy deletes it, and the test never touches pWnd
    // after the message.
    auto* pWnd = new CSelfDeletingWnd;
    ASSERT_TRUE(pWnd->SubclassWindow(hWnd));
    g_lifeLog.clear();
    ::SendMessageW(hWnd, WM_TEST_A, 0, 0);
    EXPECT_EQ(g_lifeLog, (std::vector<std::string>{"destroying", "handler returns", "final clean-up"}));
    EXPECT_FALSE(::IsWindow(hWnd));
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
}

// Objects that record every message their window brings, from the first.
class CFirstMessageWnd : public CWnd {
public:
    // An overlapped window of the recording class, bound while it is made.
    BOOL CreateOverlapped() {
        RegisterRecordingClass();
        // The hook is set before creation and removed right after, so the object is bound from the
        // first message the window receives.
        HookWindowCreate(this);
        m_hCreated = CreateRecordingWindow(WS_OVERLAPPEDWINDOW);
        // UnhookWindowCreate reports whether the binding happened. The result is true only if the
        // window exists, was bound, and the bound handle is the one creation returned.
        const bool bBound = UnhookWindowCreate();
        return m_hCreated != nullptr && bBound && m_hWnd == m_hCreated;
    }
    // Kept apart from m_hWnd so a test can still reach a window that was created but never bound.
    HWND m_hCreated = nullptr;
    std::vector<UINT> m_messages;

protected:
    // Records each message before any map dispatch, so the log shows the order in which the
    // platform delivered them.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        m_messages.push_back(message);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class CFirstMessageDialog : public CDialog {
public:
    CFirstMessageDialog() : CDialog(IDD_TEST_DIALOG) {}
    std::vector<UINT> m_messages;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        m_messages.push_back(message);
        return CDialog::WindowProc(message, wParam, lParam);
    }
};

TEST(Lifetime, AWindowIsBoundOnItsFirstMessage) {
    {
        SCOPED_TRACE("overlapped window: WM_GETMINMAXINFO comes before WM_NCCREATE");
        CFirstMessageWnd wnd;
        ASSERT_TRUE(wnd.CreateOverlapped());
        ASSERT_FALSE(wnd.m_messages.empty());
        // WM_GETMINMAXINFO arrives first for an overlapped window, before WM_NCCREATE, so binding
        // only at WM_NCCREATE would miss it.
        EXPECT_EQ(wnd.m_messages.front(), static_cast<UINT>(WM_GETMINMAXINFO));
        const auto nccreate = std::find(wnd.m_messages.begin(), wnd.m_messages.end(), WM_NCCREATE);
        const auto create = std::find(wnd.m_messages.begin(), wnd.m_messages.end(), WM_CREATE);
        EXPECT_TRUE(nccreate != wnd.m_messages.end() && create != wnd.m_messages.end() && nccreate < create);
        wnd.DestroyWindow();
    }
    {
        SCOPED_TRACE("dialog: its map sees WM_INITDIALOG");
        CFirstMessageDialog dlg;
        ASSERT_TRUE(dlg.Create(IDD_TEST_DIALOG));
        ASSERT_FALSE(dlg.m_messages.empty());
        // A dialog's first recorded message is WM_NCCREATE.
        EXPECT_EQ(dlg.m_messages.front(), static_cast<UINT>(WM_NCCREATE));
        EXPECT_NE(std::find(dlg.m_messages.begin(), dlg.m_messages.end(), WM_INITDIALOG), dlg.m_messages.end());
        dlg.DestroyWindow();
    }
}

// No exception may unwind through the platform's frames: what the framework
// runs around a message's dispatch, in the creation hook and after the last
// message, stops it there, traces it, and the window goes on.
TEST(Exceptions, AFailedBindingInTheCreationHookLeavesAWorkingWindow) {
    // Drains lines traced by earlier tests so the checks below see only this test's lines.
    TakeTraced();
    {
        SCOPED_TRACE("overlapped window: made unbound, served by its class");
        CFirstMessageWnd wnd;
        // Allocation failure is armed only across the creation and switched off right after, so
        // the std::bad_alloc the trace reports comes from binding in the creation hook.
        TestSupport::FailAllocations(1);
        EXPECT_FALSE(wnd.CreateOverlapped());
        TestSupport::FailAllocations(0);
        EXPECT_EQ(wnd.m_hWnd, nullptr);
        // The failed binding leaves the object without a handle, and its WindowProc is never
        // called.
        EXPECT_TRUE(wnd.m_messages.empty());
        HWND hWnd = wnd.m_hCreated;
        ASSERT_NE(hWnd, nullptr);
        EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
        // The unbound window is still answered by its class procedure: WM_TEST_B gives 1002.
        EXPECT_EQ(::SendMessageW(hWnd, WM_TEST_B, 0, 0), 1002);
        ::DestroyWindow(hWnd);
        EXPECT_TRUE(AnyHolds(TakeTraced(), "creation hook, stopped an exception: std::bad_alloc"));
    }
    {
        SCOPED_TRACE("dialog: bound at WM_INITDIALOG instead");
        CFirstMessageDialog dlg;
        TestSupport::FailAllocations(1);
        // Dialog creation still succeeds despite the failed hook, and the object is bound by
        // WM_INITDIALOG.
        EXPECT_TRUE(dlg.Create(IDD_TEST_DIALOG));
        TestSupport::FailAllocations(0);
        ASSERT_NE(dlg.m_hWnd, nullptr);
        EXPECT_EQ(CWnd::FromHandlePermanent(dlg.m_hWnd), &dlg);
        // Its map sees the messages from then on.
        dlg.m_messages.clear();
        ::SendMessageW(dlg.m_hWnd, WM_TEST_B, 0, 0);
        EXPECT_EQ(dlg.m_messages, std::vector<UINT>{WM_TEST_B});
        EXPECT_TRUE(AnyHolds(TakeTraced(), "creation hook, stopped an exception: std::bad_alloc"));
        dlg.DestroyWindow();
    }
}

class CThrowingFinalWnd : public CWnd {
protected:
    // Throws from the last step of destruction; the test expects the window to be unbound first
    // and the exception stopped and traced.
    void PostNcDestroy() override { throw std::runtime_error("final clean-up failed"); }
};

TEST(Exceptions, AThrowingFinalCleanUpIsStoppedAfterTheWindowIsUnbound) {
    TakeTraced();
    HWND hWnd = CreateRecordingWindow();
    CThrowingFinalWnd wnd;
    ASSERT_TRUE(wnd.SubclassWindow(hWnd));
    // DestroyWindow still reports success despite the throw.
    EXPECT_TRUE(::DestroyWindow(hWnd));
    EXPECT_FALSE(::IsWindow(hWnd));
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
    EXPECT_TRUE(AnyHolds(TakeTraced(), "CWnd, PostNcDestroy, stopped an exception: final clean-up failed"));
}

TEST(RuntimeClass, KnowsItsBases) {
    CDialog dlg(IDD_TEST_DIALOG);
    EXPECT_STREQ(dlg.GetRuntimeClass()->m_lpszClassName, "CDialog");
    EXPECT_TRUE(dlg.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_TRUE(dlg.IsKindOf(RUNTIME_CLASS(CObject)));
    // CButton is not among CDialog's bases.
    EXPECT_FALSE(dlg.IsKindOf(RUNTIME_CLASS(CButton)));
}

// --- owner draw ------------------------------------------------------------

class CCountingButton : public CButton {
public:
    // Records the device context without drawing on it, so the test can pass any handle value in
    // hDC and compare it.
    void DrawItem(LPDRAWITEMSTRUCT pDis) override {
        ++m_nDraws;
        m_hLastDC = pDis->hDC;
    }
    int m_nDraws = 0;
    HDC m_hLastDC = nullptr;
};

class CTestDialog : public CDialog {
public:
    CTestDialog() : CDialog(IDD_TEST_DIALOG) {}

    static const CMessageMap* GetThisMessageMap() {
        static const CMessageMap map(CDialog::GetThisMessageMap(), {
            Msg::Message(WM_TEST_END, &CTestDialog::OnTestEnd),
            Msg::Message(WM_CLOSE, &CTestDialog::OnCloseRequest),
        });
        return &map;
    }
    const CMessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

    // The button is subclassed here so it is bound before any WM_DRAWITEM. The queued messages are
    // posted rather than sent, so they arrive only once the dialog's message loop runs.
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_bInitialised = TRUE;
        m_button.SubclassDlgItem(IDC_TEST_OWNERDRAW, this);
        for (UINT message : m_postOnInit) PostMessage(message, 0, 0);
        return TRUE;
    }

    // Messages OnInitDialog posts, in order; each test case fills this list before DoModal.
    std::vector<UINT> m_postOnInit;
    bool m_bHandleClose = false;
    int m_nCloses = 0;
    // The value EndDialog receives on WM_TEST_END; 42 is the result expected whenever the dialog
    // ends that way.
    int m_nEndValue = 42;
    BOOL m_bInitialised = FALSE;
    CCountingButton m_button;

private:
    LRESULT OnTestEnd(WPARAM, LPARAM) {
        EndDialog(m_nEndValue);
        return 0;
    }
    // Ends the dialog through a message queued behind whatever the default
    // WM_CLOSE processing queues.
    LRESULT OnCloseRequest(WPARAM, LPARAM) {
        ++m_nCloses;
        // With m_bHandleClose the default processing is skipped, and the dialog stays open until
        // WM_TEST_END ends it with 42. Otherwise the default processing runs, and the DoModal test
        // expects the dialog to end with IDCANCEL before WM_TEST_END is handled.
        LRESULT result = m_bHandleClose ? 0 : Default();
        PostMessage(WM_TEST_END);
        return result;
    }
};

TEST(OwnerDraw, DrawItemReachesTheButtonFromTheParentAndFromItself) {
    CTestDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST_DIALOG));
    ASSERT_TRUE(dlg.m_bInitialised);
    HWND hButton = dlg.GetDlgItem(IDC_TEST_OWNERDRAW);
    ASSERT_EQ(dlg.m_button.m_hWnd, hButton);

    // The platform sends WM_DRAWITEM to the parent when the button paints.
    dlg.ShowWindow(SW_SHOWNA);
    dlg.m_button.m_nDraws = 0;
    ::InvalidateRect(hButton, nullptr, TRUE);
    ::UpdateWindow(hButton);
    // UpdateWindow paints at once, so at least one draw has reached the button's DrawItem through
    // the parent by this point.
    EXPECT_GE(dlg.m_button.m_nDraws, 1);

    // A button that sends WM_DRAWITEM about itself reaches its own DrawItem.
    dlg.m_button.m_nDraws = 0;
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = IDC_TEST_OWNERDRAW;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.hwndItem = hButton;
    // CCountingButton never draws on this context, only compares it.
    dis.hDC = reinterpret_cast<HDC>(0x1234);
    // Sent to the button itself, the message reaches the button's own DrawItem and the answer is
    // TRUE.
    EXPECT_EQ(::SendMessageW(hButton, WM_DRAWITEM, IDC_TEST_OWNERDRAW, reinterpret_cast<LPARAM>(&dis)), TRUE);
    EXPECT_EQ(dlg.m_button.m_nDraws, 1);
    EXPECT_EQ(dlg.m_button.m_hLastDC, dis.hDC);

    // A menu item is not a control: nothing is reflected.
    dis.CtlType = ODT_MENU;
    ::SendMessageW(dlg.m_hWnd, WM_DRAWITEM, IDC_TEST_OWNERDRAW, reinterpret_cast<LPARAM>(&dis));
    // The count stays at 1: WM_DRAWITEM for a menu, sent to the parent, is not passed on to the
    // control with the same id.
    EXPECT_EQ(dlg.m_button.m_nDraws, 1);

    dlg.DestroyWindow();
    // Destroying the dialog also unbinds the subclassed button.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_button.m_hWnd, nullptr);
}

// --- dialogs ---------------------------------------------------------------

TEST(Dialog, DoModalReturnsWhatEndsTheDialog) {
    struct Case {
        const char* what;
        std::vector<UINT> posts;  // posted from OnInitDialog, in order
        bool handleClose;
        INT_PTR result;
        int closes;
    };
    // With an unhandled WM_CLOSE the cancel ends the dialog ahead of WM_TEST_END, so DoModal
    // returns IDCANCEL. When WM_CLOSE is handled, only WM_TEST_END ends it, with 42. Every case
    // expects the handle cleared once DoModal returns.
    const Case cases[] = {
        {"EndDialog's value", {WM_TEST_END}, false, 42, 0},
        {"a handled WM_CLOSE neither ends nor cancels", {WM_CLOSE}, true, 42, 1},
        {"an unhandled WM_CLOSE cancels", {WM_CLOSE}, false, IDCANCEL, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTestDialog dlg;
        dlg.m_postOnInit = c.posts;
        dlg.m_bHandleClose = c.handleClose;
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_EQ(dlg.m_nCloses, c.closes);
        EXPECT_EQ(dlg.m_hWnd, nullptr);
    }
}

class CEscDialog : public CTestDialog {
public:
    BOOL OnInitDialog() override {
        CTestDialog::OnInitDialog();
        // IDCANCEL, as the dialog manager sends it for the Esc key.
        PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return TRUE;
    }
    // Replaces the cancel path so the test can tell it ran: the dialog ends with 5.
    void OnCancel() override {
        ++m_nCancels;
        EndDialog(5);
    }
    int m_nCancels = 0;
};

TEST(Dialog, CancelCommandReachesOnCancel) {
    CEscDialog dlg;
    EXPECT_EQ(dlg.DoModal(), 5);
    EXPECT_EQ(dlg.m_nCancels, 1);
}

// --- threads ---------------------------------------------------------------

UINT __cdecl ReturnsSeven(LPVOID pParam) {
    *static_cast<int*>(pParam) += 1;
    // The int passed in is incremented, but the test does not check it.
    return 7;
}

UINT __cdecl EndsWithNine(LPVOID) {
    // Never returns: the thread ends here with code 9, so the procedure produces no return value.
    AfxEndThread(9);
}

TEST(Thread, ExitCodeIsTheProcedureResultOrAfxEndThreadsCode) {
    struct Case {
        const char* what;
        AFX_THREADPROC proc;
        DWORD exitCode;
    };
    const Case cases[] = {{"returned", &ReturnsSeven, 7}, {"AfxEndThread", &EndsWithNine, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        // Created suspended so the handle can be duplicated before the thread runs and its object
        // deletes itself.
        CWinThread* pThread = AfxBeginThread(c.proc, &calls, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
        ASSERT_NE(pThread, nullptr);
        // The object deletes itself as the thread ends: keep a handle of our own.
        HANDLE hThread = nullptr;
        ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), pThread->m_hThread.Get(), ::GetCurrentProcess(), &hThread, 0,
                                      FALSE, DUPLICATE_SAME_ACCESS));
        pThread->ResumeThread();
        // Waits up to ten seconds for the thread to end.
        ASSERT_EQ(::WaitForSingleObject(hThread, 10000), WAIT_OBJECT_0);
        DWORD code = 0;
        ::GetExitCodeThread(hThread, &code);
        EXPECT_EQ(code, c.exitCode);
        ::CloseHandle(hThread);
    }
}

// --- GDI owners ------------------------------------------------------------

TEST(Gdi, SelectionGuardPutsBackWhatWasSelected) {
    CClientDC screen(nullptr);
    CMemoryDC dc(screen);
    ASSERT_TRUE(dc);
    // A 4-by-4 bitmap compatible with the screen, so it can be selected into the memory context.
    CBitmap bitmap(::CreateCompatibleBitmap(screen, 4, 4));
    HGDIOBJ original = ::GetCurrentObject(dc, OBJ_BITMAP);
    {
        // On leaving this scope, the guard selects back the bitmap that was current before.
        CSelectObject select(dc, bitmap.Get());
        EXPECT_EQ(::GetCurrentObject(dc, OBJ_BITMAP), bitmap.Get());
    }
    EXPECT_EQ(::GetCurrentObject(dc, OBJ_BITMAP), original);

    CBitmap moved(std::move(bitmap));
    // Moving leaves the source empty and the target owning the bitmap.
    EXPECT_FALSE(bitmap);
    EXPECT_TRUE(moved);
    // Attaching a null handle is refused.
    EXPECT_FALSE(moved.Attach(nullptr));
}

}  // namespace
