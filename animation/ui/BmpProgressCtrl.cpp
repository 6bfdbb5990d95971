#include "BmpProgressCtrl.h"

#include <commctrl.h>

#include <algorithm>

#include "AppPath.h"
#include "MessageWait.h"
#include "ShrunkPicture.h"

namespace {

constexpr COLORREF kTransparentColor = RGB(255, 255, 255);

// The fill for nPos out of nMax on nClientWidth columns: divided first in
// double precision and truncated, so that 29 of 100 on 200 columns is 57.
// Positions outside 0..nMax are held to the bar, and a bar without width
// or range has no fill.
int FillWidth(int nPos, int nMax, int nClientWidth) {
    if (nMax <= 0 || nClientWidth <= 0) return 0;
    // Stored, not kept in a register: the 32-bit build computes on the x87
    // unit, whose wider intermediates could round 57.99… up to 58.
    volatile double dRatio = static_cast<double>(nPos) / static_cast<double>(nMax);
    volatile double dFill = dRatio * static_cast<double>(nClientWidth);
    if (!(dFill > 0.0)) return 0;
    if (dFill >= static_cast<double>(nClientWidth)) return nClientWidth;
    return static_cast<int>(dFill);
}

}  // namespace

CBmpProgressCtrl::CBmpProgressCtrl() : m_hSetBarPosLock(::CreateSemaphoreW(nullptr, 1, 1, nullptr)) {}

CBmpProgressCtrl::~CBmpProgressCtrl() = default;

const CMessageMap* CBmpProgressCtrl::GetThisMessageMap() {
    // clang-format off
    static const CMessageMap map(CProgressCtrl::GetThisMessageMap(), {
        Msg::Message(WM_PAINT, &CBmpProgressCtrl::OnPaint),
        Msg::Message(WM_PRINT, &CBmpProgressCtrl::OnPrint),
        Msg::Message(WM_ERASEBKGND, &CBmpProgressCtrl::OnEraseBkgnd),
        Msg::Message(PBM_GETPOS, &CBmpProgressCtrl::OnGetPos),
        Msg::Message(PBM_GETRANGE, &CBmpProgressCtrl::OnGetRange),
    });
    // clang-format on
    return &map;
}

BOOL CBmpProgressCtrl::LoadBitmaps() {
    // A second load starts from nothing: each context goes before its bitmap.
    m_dcRun.Reset();
    m_bmpRun.Reset();
    m_dcNormal.Reset();
    m_bmpNormal.Reset();
    m_nImageWidth = m_nImageHeight = 0;
    m_nStripWidth = m_nStripHeight = m_nRunStripWidth = m_nRunStripHeight = 0;

    m_dcNormal.CreateCompatibleDC(nullptr);
    ::SetBkMode(m_dcNormal, TRANSPARENT);
    if (HBITMAP hNormal = LoadStrip(L"img\\Animation\\bar-nomal.bmp")) {
        if (!m_bmpNormal.Attach(hNormal)) return FALSE;
        BITMAP bm{};
        ::GetObjectW(hNormal, sizeof(bm), &bm);
        m_nImageWidth = bm.bmWidth;
        m_nImageHeight = bm.bmHeight;
        ::SelectObject(m_dcNormal, hNormal);
    }

    ::GetClientRect(m_hWnd, &m_rcClient);
    m_nClientWidth = m_rcClient.right - m_rcClient.left;
    m_nClientHeight = m_rcClient.bottom - m_rcClient.top;

    // Without the empty bar there is no size to take: the control keeps its
    // own, and the fill, which is scaled by the empty bar, is not drawn.
    if (m_bmpNormal) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, m_nImageWidth, m_nImageHeight, SWP_NOMOVE | SWP_NOZORDER);
    }
    // The strips are drawn at the client size read above, each paint and
    // print stretching the whole strip. A strip far larger than the client
    // (only a damaged skin's is) is shrunk to it once, here: drawn as it
    // came, every paint and print would shrink all of it again, seconds each
    // for 20000 x 20000. The filled strip, read at the empty one's scale, is
    // shrunk by the same factors. A strip that cannot be shrunk is drawn as
    // it came, at its own scale.
    m_nStripWidth = m_nRunStripWidth = m_nImageWidth;
    m_nStripHeight = m_nRunStripHeight = m_nImageHeight;
    const bool bShrink = m_bmpNormal && m_nClientWidth > 0 && m_nClientHeight > 0 &&
                         IsHugePicture(m_nImageWidth, m_nImageHeight, m_nClientWidth, m_nClientHeight);
    if (bShrink &&
        ShrinkStrip(m_bmpNormal, m_dcNormal, m_nImageWidth, m_nImageHeight, m_nClientWidth, m_nClientHeight)) {
        m_nStripWidth = m_nClientWidth;
        m_nStripHeight = m_nClientHeight;
    }

    m_dcRun.CreateCompatibleDC(nullptr);
    ::SetBkMode(m_dcRun, TRANSPARENT);
    HBITMAP hRun = LoadStrip(L"img\\Animation\\bar-run.bmp");
    if (hRun == nullptr) return TRUE;
    if (!m_bmpRun.Attach(hRun)) return FALSE;
    ::SelectObject(m_dcRun, hRun);
    if (bShrink) {
        BITMAP bm{};
        ::GetObjectW(hRun, sizeof(bm), &bm);
        if (ShrinkStrip(m_bmpRun, m_dcRun, bm.bmWidth, bm.bmHeight,
                        std::max(1, ::MulDiv(bm.bmWidth, m_nClientWidth, m_nImageWidth)),
                        std::max(1, ::MulDiv(bm.bmHeight, m_nClientHeight, m_nImageHeight)))) {
            m_nRunStripWidth = m_nClientWidth;
            m_nRunStripHeight = m_nClientHeight;
        }
    }
    return TRUE;
}

HBITMAP CBmpProgressCtrl::LoadStrip(LPCWSTR pszName) { return LoadAppBitmap(pszName); }

BOOL CBmpProgressCtrl::ShrinkStrip(CBitmap& bitmap, CMemoryDC& dc, int cxFrom, int cyFrom, int cx, int cy) {
    CClientDC screen(nullptr);
    CMemoryDC dcSmall(screen);
    CBitmap small(::CreateCompatibleBitmap(screen, cx, cy));
    if (!dcSmall || !small) return FALSE;
    {
        CSelectObject select(dcSmall, small.Get());
        if (!::StretchBlt(dcSmall, 0, 0, cx, cy, dc, 0, 0, cxFrom, cyFrom, SRCCOPY)) return FALSE;
    }
    ::SelectObject(dc, small.Get());
    bitmap = std::move(small);
    return TRUE;
}

void CBmpProgressCtrl::SetBarPos(int nPos) {
    // One caller at a time, so that the fill pair and the invalidation
    // rectangle always belong to one call. The waiting thread keeps serving
    // sent messages: the holder's UpdateWindow may need it to paint.
    const bool bLocked = m_hSetBarPosLock && WaitServingSentMessages(m_hSetBarPosLock.Get()) == WAIT_OBJECT_0;

    const int nFill = FillWidth(nPos, m_nMax, m_nClientWidth);
    m_nFillWidth = nFill;
    const int nHeldPos = std::clamp(nPos, 0, std::max(m_nMax, 0));
    const bool bPosChanged = m_nPos.exchange(nHeldPos) != nHeldPos;
    // A window that is gone is not invalidated: a null handle would name
    // the whole desktop.
    const bool bWindow = ::IsWindow(m_hWnd) != FALSE;
    if (nFill == 0) {
        m_rcClient.left = 0;
        m_rcClient.right = m_nPrevFillWidth;
        if (bWindow) {
            ::InvalidateRect(m_hWnd, &m_rcClient, TRUE);
            ::UpdateWindow(m_hWnd);
        }
    } else {
        const int nLow = std::min(m_nPrevFillWidth, nFill);
        const int nHigh = std::max(m_nPrevFillWidth, nFill);
        for (int x = nLow; x < nHigh && bWindow; ++x) {
            m_rcClient.left = x;
            m_rcClient.right = x + 1;
            ::InvalidateRect(m_hWnd, &m_rcClient, TRUE);
            ::UpdateWindow(m_hWnd);
        }
    }
    m_nPrevFillWidth = nFill;

    if (bLocked) ::ReleaseSemaphore(m_hSetBarPosLock.Get(), 1, nullptr);
    // Outside the lock: an in-context hook runs here, on the caller's thread,
    // and may ask the bar through its window.
    if (bPosChanged && bWindow) ::NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, m_hWnd, OBJID_CLIENT, CHILDID_SELF);
}

void CBmpProgressCtrl::DrawStrips(HDC hdc, bool bTransparent) {
    auto blit = [hdc, bTransparent](int cxDst, int cyDst, HDC hdcSrc, int cxSrc, int cySrc) {
        if (bTransparent) {
            ::TransparentBlt(hdc, 0, 0, cxDst, cyDst, hdcSrc, 0, 0, cxSrc, cySrc, kTransparentColor);
        } else {
            ::StretchBlt(hdc, 0, 0, cxDst, cyDst, hdcSrc, 0, 0, cxSrc, cySrc, SRCCOPY);
        }
    };
    if (m_bmpNormal) blit(m_nClientWidth, m_nClientHeight, m_dcNormal, m_nStripWidth, m_nStripHeight);
    // The filled strip is cut at the fill, not squeezed into it: the part
    // under the fill shows at the scale of the empty bar.
    const int nFill = m_nFillWidth;
    if (m_bmpRun && nFill > 0 && m_nClientWidth > 0) {
        blit(nFill, m_nClientHeight, m_dcRun, nFill * m_nRunStripWidth / m_nClientWidth, m_nRunStripHeight);
    }
}

void CBmpProgressCtrl::OnPaint() {
    CPaintDC dc(m_hWnd);
    ::SetBkMode(dc, TRANSPARENT);
    DrawStrips(dc, true);
}

LRESULT CBmpProgressCtrl::OnPrint(WPARAM wParam, LPARAM) {
    // The flags are not read: the bar draws even when hidden or empty.
    DrawStrips(reinterpret_cast<HDC>(wParam), false);
    return 0;
}

LRESULT CBmpProgressCtrl::OnEraseBkgnd(WPARAM, LPARAM) { return Default(); }

LRESULT CBmpProgressCtrl::OnGetPos(WPARAM, LPARAM) { return m_nPos; }

LRESULT CBmpProgressCtrl::OnGetRange(WPARAM wParam, LPARAM lParam) {
    const int nMax = std::max(m_nMax, 0);
    // The range structure is filled only for a caller on this thread: a
    // pointer sent from another thread may belong to another process, and
    // the platform does not carry this message's pointer across.
    if (lParam != 0 && !::InSendMessage()) {
        auto* pRange = reinterpret_cast<PBRANGE*>(lParam);
        pRange->iLow = 0;
        pRange->iHigh = nMax;
    }
    return wParam != 0 ? 0 : nMax;
}
