#include "TransparentDialogBase.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "MessageWait.h"
#include "TraceSink.h"

namespace UI {

namespace {

constexpr wchar_t kFakeWndClass[] = L"TranFakeWnd";
constexpr BYTE kDialogOpacity = 5;
constexpr int kFadeStep = 40;
constexpr DWORD kFadeInPauseMs = 10;
constexpr DWORD kFadeOutPauseMs = 20;
constexpr int kCaretHeight = 13;
constexpr LPARAM kPrintFlags = PRF_CHECKVISIBLE | PRF_NONCLIENT | PRF_CLIENT | PRF_CHILDREN;

}  // namespace

// The count, an event set while it is 0, which the destructor waits for, and
// the threads that BeginFadeThread started and counted whose fade has not
// yet begun. A fade learns at its start whether it was counted, and leaves
// only a count that it took: one started by AfxBeginThread directly is not
// waited for and changes nothing here.
struct CTransparentDialogBase::CFadeCount {
    explicit CFadeCount(HANDLE hIdleEvent) : hIdle(hIdleEvent) {}

    std::mutex lock;
    int nFades = 0;
    std::vector<DWORD> counted;
    CHandle hIdle;

    void Enter() {
        std::lock_guard<std::mutex> guard(lock);
        if (nFades++ == 0) ::ResetEvent(hIdle.Get());
    }
    void Leave() {
        std::lock_guard<std::mutex> guard(lock);
        if (--nFades == 0) ::SetEvent(hIdle.Get());
    }
    // Before the thread runs: its fade is the one counted.
    void MarkCounted(DWORD nThreadId) {
        std::lock_guard<std::mutex> guard(lock);
        counted.push_back(nThreadId);
    }
    // At a fade's start: whether this thread's fade was counted. Thread ids
    // are unique among live threads, and a counted one is taken off here
    // before its thread can end.
    bool TakeCounted(DWORD nThreadId) {
        std::lock_guard<std::mutex> guard(lock);
        const auto it = std::find(counted.begin(), counted.end(), nThreadId);
        if (it == counted.end()) return false;
        counted.erase(it);
        return true;
    }
    int Count() {
        std::lock_guard<std::mutex> guard(lock);
        return nFades;
    }
};

HANDLE CTransparentDialogBase::MakeEvent(BOOL bManualReset, BOOL bInitialState) {
    return ::CreateEventW(nullptr, bManualReset, bInitialState, nullptr);
}

BOOL CTransparentDialogBase::s_bFadeInStarted = FALSE;

CTransparentDialogBase::CTransparentDialogBase(UINT nIDTemplate, LPCWSTR pszBackground)
    : CTransparentDialogBase(nIDTemplate, pszBackground, &MakeEvent) {}

CTransparentDialogBase::CTransparentDialogBase(UINT nIDTemplate, LPCWSTR pszBackground, EventFactory pfnMakeEvent)
    : CDialog(nIDTemplate),
      m_imgBackground(pszBackground, FALSE),
      m_hStopFades(pfnMakeEvent(TRUE, FALSE)),
      m_pFades(std::make_shared<CFadeCount>(pfnMakeEvent(TRUE, TRUE))) {
    m_nWidth = m_imgBackground.GetWidth();
    m_nHeight = m_imgBackground.GetHeight();
}

CTransparentDialogBase::~CTransparentDialogBase() {
    ::SetEvent(m_hStopFades.Get());
    // Every fade that was started, including one whose thread has not run
    // yet, has left before the members it uses go. A fade may be sending
    // WM_PAINT to this thread's window right now: keep serving sent messages
    // while waiting, or both threads would hang. Without the idle event the
    // count is looked at again every millisecond, still serving them.
    while (m_pFades->Count() != 0) {
        if (!m_pFades->hIdle || WaitServingSentMessages(m_pFades->hIdle.Get()) == WAIT_FAILED) ServeSentMessages(1);
    }
}

const CMessageMap* CTransparentDialogBase::GetThisMessageMap() {
    // clang-format off
    static const CMessageMap map(CDialog::GetThisMessageMap(), {
        Msg::Mouse(WM_LBUTTONDOWN, &CTransparentDialogBase::OnLButtonDown),
        Msg::EraseBkgnd(&CTransparentDialogBase::OnEraseBkgnd),
        Msg::Message(WM_DESTROY, &CTransparentDialogBase::OnDestroy),
        Msg::Move(&CTransparentDialogBase::OnMove),
        Msg::Size(&CTransparentDialogBase::OnSize),
        Msg::Message(WM_PAINT, &CTransparentDialogBase::OnPaint),
        Msg::ShowWindow(&CTransparentDialogBase::OnShowWindow),
        Msg::Activate(&CTransparentDialogBase::OnActivate),
        Msg::Message(WM_CLOSE, &CTransparentDialogBase::OnClose),
    });
    // clang-format on
    return &map;
}

BOOL CTransparentDialogBase::OnInitDialog() {
    m_hFadeWnd = m_hWnd;
    CDialog::OnInitDialog();
    const UINT nHeight = m_imgBackground.GetHeight();
    const UINT nWidth = m_imgBackground.GetWidth();
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, static_cast<int>(nWidth), static_cast<int>(nHeight),
                   SWP_NOMOVE | SWP_NOZORDER);
    CreateFakeWindow();
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(GetExStyle() | WS_EX_LAYERED));
    ::SetLayeredWindowAttributes(m_hWnd, 0, kDialogOpacity, LWA_ALPHA);
    return TRUE;
}

void CTransparentDialogBase::CreateFakeWindow() {
    HINSTANCE hInstance = AfxGetInstanceHandle();
    if (m_hFakeWnd != nullptr) {
        ::DestroyWindow(m_hFakeWnd);
        m_hFakeWnd = nullptr;
        ::UnregisterClassW(kFakeWndClass, hInstance);
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = hInstance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = kFakeWndClass;
    // Fails while a class of that name is still registered; the companion is
    // then made from that class.
    ::RegisterClassExW(&wc);

    RECT rc{};
    ::GetWindowRect(m_hWnd, &rc);
    m_hFakeWnd =
        ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT, kFakeWndClass, nullptr, WS_VISIBLE, 0,
                          0, rc.right - rc.left, rc.bottom - rc.top, m_hWnd, nullptr, hInstance, nullptr);
}

// --- composition -------------------------------------------------------------

void CTransparentDialogBase::RenderLayered() {
    if (!::IsWindow(m_hFakeWnd)) return;
    CClientDC screen(m_hFakeWnd);
    CLayeredPicture picture;
    if (!BuildLayeredPicture(screen, picture)) return;
    PushLayeredPicture(screen, picture.dc);
}

void CTransparentDialogBase::PushLayeredPicture(HDC hdcScreen, HDC hdcPicture) {
    // The companion keeps its place and takes the picture's size.
    RECT rcFake{};
    ::GetWindowRect(m_hFakeWnd, &rcFake);
    POINT ptDst{rcFake.left, rcFake.top};
    SIZE size{static_cast<LONG>(m_nWidth), static_cast<LONG>(m_nHeight)};
    POINT ptSrc{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(m_nAlpha.load() & 0xFF), AC_SRC_ALPHA};
    ::UpdateLayeredWindow(m_hFakeWnd, hdcScreen, &ptDst, &size, hdcPicture, &ptSrc, 0, &blend, ULW_ALPHA);
}

BOOL CTransparentDialogBase::MakeLayeredSection(HDC hdcScreen, CLayeredPicture& picture) const {
    picture.dc.CreateCompatibleDC(hdcScreen);

    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = static_cast<LONG>(m_nWidth);
    bmi.bmiHeader.biHeight = static_cast<LONG>(m_nHeight);  // bottom-up rows
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    bmi.bmiHeader.biSizeImage = m_nHeight * (((m_nWidth * 32 + 31) / 8) & ~3u);
    void* pBits = nullptr;
    if (!picture.section.Attach(::CreateDIBSection(hdcScreen, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0)) ||
        pBits == nullptr || !picture.dc) {
        return FALSE;
    }
    picture.pBits = pBits;
    std::memset(pBits, 0, static_cast<size_t>(m_nWidth) * m_nHeight * 4);
    picture.selection.emplace(picture.dc, picture.section.Get());
    return TRUE;
}

void CTransparentDialogBase::PrepareGraphics(Gdiplus::Graphics& graphics) {
    graphics.SetPageScale(1.0f);
    graphics.SetPageUnit(Gdiplus::UnitPixel);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeNone);
}

BOOL CTransparentDialogBase::BuildLayeredPicture(HDC hdcScreen, CLayeredPicture& picture) {
    if (!MakeLayeredSection(hdcScreen, picture)) return FALSE;
    Gdiplus::Graphics graphics(picture.dc.Get());
    PrepareGraphics(graphics);
    {
        // A current picture that holds nothing draws nothing: the background
        // does not stand in for it.
        std::lock_guard<std::mutex> lock(m_frameLock);
        Gdiplus::Image* pImage = m_pFrameImage != nullptr ? m_pFrameImage : &m_imgBackground;
        graphics.DrawImage(pImage, 0, 0, static_cast<INT>(m_nWidth), static_cast<INT>(m_nHeight));
    }
    OnDrawAfterBackground(&graphics);
    for (HWND hChild = ::GetWindow(m_hWnd, GW_CHILD); hChild != nullptr; hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
        DrawChildWindow(&graphics, hdcScreen, hChild);
    }
    DrawFocusedEditCaret(&graphics);
    return TRUE;
}

void CTransparentDialogBase::OnDrawAfterBackground(Gdiplus::Graphics*) {}

void CTransparentDialogBase::DrawChildWindow(Gdiplus::Graphics* pGraphics, HDC hdcScreen, HWND hChild) {
    if (!::IsWindow(hChild)) return;
    RECT rcClient{};
    ::GetClientRect(hChild, &rcClient);
    const int cx = rcClient.right - rcClient.left;
    const int cy = rcClient.bottom - rcClient.top;
    // A hidden child prints nothing (PRF_CHECKVISIBLE), and an empty one
    // would be captured as a 1 x 1 bitmap: either capture would be drawn as
    // an opaque patch of unpainted pixels. Nothing of such a child may show.
    if (cx <= 0 || cy <= 0 || (::GetWindowLongPtrW(hChild, GWL_STYLE) & WS_VISIBLE) == 0) return;

    RECT rcWindow{};
    ::GetWindowRect(hChild, &rcWindow);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rcWindow), 2);

    // Only the part of the child that lies on the picture is captured (for
    // a child within it, as the skin's are, that is all of it): a child that
    // took a damaged skin picture's size could be far larger than the
    // dialog, and a capture of its whole size on every frame would cost
    // gigabytes and seconds.
    RECT rcPart{0, 0, cx, cy};
    const RECT rcPicture{-rcWindow.left, -rcWindow.top, static_cast<LONG>(m_nWidth) - rcWindow.left,
                         static_cast<LONG>(m_nHeight) - rcWindow.top};
    if (!::IntersectRect(&rcPart, &rcPart, &rcPicture)) return;

    CMemoryDC dc(hdcScreen);
    CBitmap bitmap(::CreateCompatibleBitmap(hdcScreen, rcPart.right - rcPart.left, rcPart.bottom - rcPart.top));
    if (!dc || !bitmap) return;
    {
        CSelectObject select(dc, bitmap.Get());
        ::SetViewportOrgEx(dc, -rcPart.left, -rcPart.top, nullptr);
        ::SendMessageW(hChild, WM_PRINT, reinterpret_cast<WPARAM>(dc.Get()), kPrintFlags);
    }
    // Made after the bitmap has left the context: its bits are read then.
    Gdiplus::Bitmap image(bitmap.Get(), nullptr);
    pGraphics->DrawImage(&image, static_cast<INT>(rcWindow.left + rcPart.left),
                         static_cast<INT>(rcWindow.top + rcPart.top));
}

void CTransparentDialogBase::DrawFocusedEditCaret(Gdiplus::Graphics* pGraphics) {
    HWND hFocus = ::GetFocus();
    if (hFocus == nullptr || !::IsWindow(hFocus)) return;
    wchar_t szClass[MAX_PATH] = {};
    ::GetClassNameW(hFocus, szClass, MAX_PATH);
    if (::CompareStringOrdinal(szClass, -1, L"EDIT", -1, TRUE) != CSTR_EQUAL) return;

    POINT pt{};
    ::GetCaretPos(&pt);
    ::ClientToScreen(hFocus, &pt);
    ::ScreenToClient(m_hWnd, &pt);
    Gdiplus::Pen pen(Gdiplus::Color(255, 0, 0, 0), 1.0f);
    pGraphics->DrawLine(&pen, static_cast<INT>(pt.x), static_cast<INT>(pt.y), static_cast<INT>(pt.x),
                        static_cast<INT>(pt.y + kCaretHeight));
}

// --- the current picture -------------------------------------------------------

void CTransparentDialogBase::ReplaceFrameImage(Gdiplus::Image* pNewImage) {
    Gdiplus::Image* pOldImage = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_frameLock);
        pOldImage = m_pFrameImage;
        m_pFrameImage = pNewImage;
    }
    delete pOldImage;
}

void CTransparentDialogBase::LoadFrameImage(LPCWSTR pszPath) {
    // Decoding takes far longer than a swap: it happens before the lock.
    ReplaceFrameImage(pszPath != nullptr ? new Gdiplus::Image(pszPath, FALSE) : nullptr);
}

// --- message handlers ----------------------------------------------------------

void CTransparentDialogBase::OnLButtonDown(UINT, POINT) {
    if (m_bDragMove) {
        // Only an outline follows the pointer while the dialog is dragged; the
        // user's own setting comes back when the move loop ends.
        BOOL bFullWindows = FALSE;
        const BOOL bRead = ::SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &bFullWindows, 0);
        ::SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, FALSE, nullptr, 0);
        ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
        if (bRead) ::SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, static_cast<UINT>(bFullWindows), nullptr, 0);
    }
    Default();
}

BOOL CTransparentDialogBase::OnEraseBkgnd(HDC) { return TRUE; }

void CTransparentDialogBase::OnDestroy() {
    m_hFadeWnd = nullptr;
    Default();
    if (m_hFakeWnd != nullptr) {
        ::DestroyWindow(m_hFakeWnd);
        m_hFakeWnd = nullptr;
        ::UnregisterClassW(kFakeWndClass, AfxGetInstanceHandle());
    }
}

void CTransparentDialogBase::OnMove(int x, int y) {
    Default();
    if (m_hFakeWnd != nullptr) {
        ::SetWindowPos(m_hFakeWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CTransparentDialogBase::OnSize(UINT, int cx, int cy) {
    Default();
    if (m_hFakeWnd != nullptr) {
        ::SetWindowPos(m_hFakeWnd, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CTransparentDialogBase::OnPaint() {
    CPaintDC dc(m_hWnd);
    RenderLayered();
}

void CTransparentDialogBase::OnShowWindow(BOOL bShow, UINT) {
    Default();
    if (m_hFakeWnd != nullptr) ::ShowWindow(m_hFakeWnd, bShow ? SW_SHOWNA : SW_HIDE);
    if (!s_bFadeInStarted) {
        s_bFadeInStarted = TRUE;
        BeginFadeThread(&CTransparentDialogBase::FadeInThreadProc);
    }
}

void CTransparentDialogBase::OnActivate(UINT nState, HWND, BOOL) {
    Default();
    if (nState == WA_ACTIVE) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CTransparentDialogBase::OnClose() { BeginFadeThread(&CTransparentDialogBase::FadeOutThreadProc); }

// --- fades ---------------------------------------------------------------------

UINT __cdecl CTransparentDialogBase::FadeInThreadProc(LPVOID pParam) {
    auto* pDlg = static_cast<CTransparentDialogBase*>(pParam);
    const bool bCounted = pDlg->m_pFades->TakeCounted(::GetCurrentThreadId());
    pDlg->RunFade(kFadeStep, kFadeInPauseMs);
    if (bCounted) pDlg->LeaveFade();
    AfxEndThread(1);
}

UINT __cdecl CTransparentDialogBase::FadeOutThreadProc(LPVOID pParam) {
    auto* pDlg = static_cast<CTransparentDialogBase*>(pParam);
    const bool bCounted = pDlg->m_pFades->TakeCounted(::GetCurrentThreadId());
    pDlg->RunFade(-kFadeStep, kFadeOutPauseMs);
    if (bCounted) pDlg->LeaveFade();
    AfxEndThread(1);
}

BOOL CTransparentDialogBase::BeginFadeThread(AFX_THREADPROC pfnFade) {
    // Counted before the thread exists, so that the destructor waits for a
    // fade whose thread has not run yet; a start that fails, by a null
    // result or by an exception, takes its count back.
    m_pFades->Enter();
    CWinThread* pThread = nullptr;
    try {
        pThread = AfxBeginThread(pfnFade, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
        if (pThread != nullptr) {
            // Read before the resume: the thread object deletes itself as
            // the thread ends.
            const DWORD nThreadId = pThread->m_nThreadID;
            m_pFades->MarkCounted(nThreadId);
            if (pThread->ResumeThread() != static_cast<DWORD>(-1)) return TRUE;
            // Never resumed, it never touches the dialog.
            m_pFades->TakeCounted(nThreadId);
        }
    } catch (...) {
        CTraceSink::WriteCaught("CTransparentDialogBase, starting a fade,");
    }
    m_pFades->Leave();
    return FALSE;
}

void CTransparentDialogBase::LeaveFade() {
    // Once the count is down the dialog may be gone: only this copy is
    // touched from here on.
    const std::shared_ptr<CFadeCount> pFades = m_pFades;
    pFades->Leave();
}

BOOL CTransparentDialogBase::IsFading() const { return m_pFades->Count() > 0; }

void CTransparentDialogBase::RunFade(int nStep, DWORD nPauseMs) {
    const int nBound = nStep > 0 ? 255 : 0;
    for (;;) {
        int nAlpha = m_nAlpha.load();
        if (nStep > 0 ? nAlpha >= nBound : nAlpha <= nBound) break;
        // Once the window is gone there is nobody to paint for.
        HWND hWnd = m_hFadeWnd.load();
        if (hWnd == nullptr || !::IsWindow(hWnd)) break;
        // The other fade may step at the same moment; each step starts from
        // what is there and stops at this fade's bound.
        int nNext = 0;
        do {
            nNext = nStep > 0 ? std::min(nAlpha + nStep, nBound) : std::max(nAlpha + nStep, nBound);
        } while (!m_nAlpha.compare_exchange_weak(nAlpha, nNext));
        ::SendMessageW(hWnd, WM_PAINT, 0, 0);
        if (m_hStopFades) {
            if (::WaitForSingleObject(m_hStopFades.Get(), nPauseMs) == WAIT_OBJECT_0) break;
        } else {
            ::Sleep(nPauseMs);
        }
    }
}

}  // namespace UI
