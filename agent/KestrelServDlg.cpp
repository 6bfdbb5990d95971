/*
 * The agent's hidden dialog hands its timer and device-change notifications to the drive watcher
 * and turns the two registered requests into an autostart registry change or a shutdown. The
 * watcher is started with this dialog's own window, so its timers come back here as WM_TIMER and
 * are forwarded by id. The two request handlers answer 1 without calling Default, while the timer
 * and device-change handlers forward and then still let default processing run.
 */
#include "KestrelServDlg.h"

#include "AutostartSetting.h"
#include "KestrelServApp.h"
#include "Shutdown.h"

CKestrelServDlg::CKestrelServDlg()
    : CDialog(IDD), m_hIcon(::LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME))) {}

// Destroys only a window that still exists, so after InitInstance has already called DestroyWindow
// nothing is done twice.
CKestrelServDlg::~CKestrelServDlg() {
    if (IsWindow()) DestroyWindow();
}

const CMessageMap* CKestrelServDlg::GetThisMessageMap() {
    // clang-format off
    static const CMessageMap map(CDialog::GetThisMessageMap(), {
        Msg::Message(WM_PAINT, &CKestrelServDlg::OnPaint),
        Msg::QueryDragIcon(&CKestrelServDlg::OnQueryDragIcon),
        Msg::Message(WM_TIMER, &CKestrelServDlg::OnTimer),
        Msg::Message(WM_DEVICECHANGE, &CKestrelServDlg::OnDeviceChange),
        Msg::Message(g_nMsgSaveSetup, &CKestrelServDlg::OnSaveSetup),
        Msg::Message(g_nMsgShutdown, &CKestrelServDlg::OnShutdown),
    });
    // clang-format on
    return &map;
}

BOOL CKestrelServDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    m_watcher.Start(m_hWnd);
    return TRUE;
}

void CKestrelServDlg::OnPaint() {
    if (!IsIconic()) {
        Default();
        return;
    }
    CPaintDC dc(m_hWnd);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.Get()), 0);
    RECT rc;
    GetClientRect(&rc);
    // Centres the icon in the client area: a 36-pixel-wide client area and a 32-pixel icon give x
    // = (36 - 32 + 1) / 2 = 2.
    const int x = (rc.right - rc.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (rc.bottom - rc.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    ::DrawIcon(dc, x, y, m_hIcon);
}

HCURSOR CKestrelServDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

LRESULT CKestrelServDlg::OnTimer(WPARAM wParam, LPARAM) {
    m_watcher.OnTimer(static_cast<UINT_PTR>(wParam));
    return Default();
}

LRESULT CKestrelServDlg::OnDeviceChange(WPARAM, LPARAM) {
    m_watcher.OnDeviceChange();
    return Default();
}

LRESULT CKestrelServDlg::OnSaveSetup(WPARAM wParam, LPARAM lParam) {
    // A fresh setting object for each request; Apply acts only when wParam is 1, and then lParam 0
    // removes the run value while lParam 1 writes it.
    CAutostartSetting().Apply(wParam, lParam);
    return 1;
}

LRESULT CKestrelServDlg::OnShutdown(WPARAM, LPARAM) {
    // The result of Run is dropped: the sender gets 1 whether or not the shutdown was asked for.
    CShutdown().Run();
    return 1;
}
