/*
 * Implements the skinned button. LoadBitmaps fills the face bitmaps and their memory contexts, and
 * DrawItem picks a face and text colour by m_nState, then draws the face and the caption. The
 * mouse handlers move m_nState between normal, hover and pressed, repaint at once through DrawNow,
 * and send BN_CLICKED themselves; OnChildNotify then drops the platform's duplicate.
 */
#include "MyButton.h"

#include <vector>

#include "AppPath.h"

namespace {

constexpr COLORREF kTransparentColor = RGB(255, 255, 255);
constexpr UINT kCaptionFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

// Loads one face into its bitmap and context, replacing what they held.
BOOL LoadFace(LPCWSTR pszName, HDC hdcReference, CBitmap& bitmap, CMemoryDC& dc) {
    HBITMAP hBitmap = LoadAppBitmap(pszName);
    // A failed load returns before anything is reset, so the face keeps what it held.
    if (hBitmap == nullptr) return FALSE;
    dc.Reset();
    if (!bitmap.Attach(hBitmap) || !dc.CreateCompatibleDC(hdcReference)) return FALSE;
    ::SelectObject(dc, hBitmap);
    ::SetBkMode(dc, TRANSPARENT);
    return TRUE;
}

}  // namespace

CMyButton::~CMyButton() = default;

const CMessageMap* CMyButton::GetThisMessageMap() {
    // clang-format off
    static const CMessageMap map(CButton::GetThisMessageMap(), {
        Msg::Mouse(WM_MOUSEMOVE, &CMyButton::OnMouseMove),
        Msg::Mouse(WM_LBUTTONDOWN, &CMyButton::OnLButtonDown),
        Msg::Mouse(WM_LBUTTONUP, &CMyButton::OnLButtonUp),
        Msg::EraseBkgnd(&CMyButton::OnEraseBkgnd),
    });
    // clang-format on
    return &map;
}

BOOL CMyButton::InitButton(CWnd* pParent) {
    if ((GetStyle() & BS_OWNERDRAW) != BS_OWNERDRAW) {
        if (!ModifyStyle(0, BS_OWNERDRAW)) return FALSE;
    }
    m_pFont = pParent != nullptr ? pParent->GetFont() : nullptr;
    m_crText = RGB(0, 0, 0);
    return TRUE;
}

BOOL CMyButton::LoadBitmaps(LPCWSTR pszNormal, LPCWSTR pszHover, LPCWSTR pszPress) {
    CClientDC reference(m_hWnd);
    // The shrunk copies were made from the previous faces; clearing them makes DrawItem build new
    // ones from the new faces.
    for (CShrunkPicture& shrunk : m_shrunkFaces) shrunk.Reset();

    if (!LoadFace(pszNormal, reference, m_bmpNormal, m_dcNormal)) return FALSE;
    // Set as soon as the normal face is in, so DrawItem still draws if a later face fails;
    // LoadBitmaps then returns FALSE with the button already sized.
    m_bLoaded = TRUE;

    BITMAP bm{};
    ::GetObjectW(m_bmpNormal.Get(), sizeof(bm), &bm);
    m_nImageWidth = bm.bmWidth;
    m_nImageHeight = bm.bmHeight;
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, m_nImageWidth, m_nImageHeight, SWP_NOMOVE | SWP_NOZORDER);

    // Only the normal face's size is kept: DrawItem stretches the hover and pressed faces from
    // m_nImageWidth x m_nImageHeight as well.
    if (pszHover != nullptr && !LoadFace(pszHover, reference, m_bmpHover, m_dcHover)) return FALSE;
    if (pszPress != nullptr && !LoadFace(pszPress, reference, m_bmpPress, m_dcPress)) return FALSE;
    return TRUE;
}

void CMyButton::DrawItem(LPDRAWITEMSTRUCT pDrawItemStruct) {
    if (!m_bLoaded || pDrawItemStruct == nullptr) return;
    // The context is the supplier's: it is neither released nor deleted
    // here, and the parent's font stays selected in it.
    HDC hdc = pDrawItemStruct->hDC;
    ::SetBkMode(hdc, TRANSPARENT);
    if (m_pFont != nullptr) ::SelectObject(hdc, m_pFont);
    RECT rc{};
    GetClientRect(&rc);

    HDC hdcFace = m_dcNormal;
    COLORREF crText = m_crText;
    if (m_nState == BTN_HOVER) {
        hdcFace = m_dcHover;
        crText = m_crTextHover;
    } else if (m_nState == BTN_PRESSED) {
        hdcFace = m_dcPress;
        crText = m_crTextPress;
    }
    // A missing face draws no image; the caption still shows.
    if (hdcFace != nullptr) {
        const int cx = rc.right - rc.left;
        const int cy = rc.bottom - rc.top;
        HDC hdcSource = hdcFace;
        int cxSource = m_nImageWidth;
        int cySource = m_nImageHeight;
        // Example: a 20000 x 20000 face on a 15 x 15 button is huge, so it is drawn 1:1 from a 15
        // x 15 copy. If no copy can be made, the full face is stretched as usual.
        if (IsHugePicture(m_nImageWidth, m_nImageHeight, cx, cy)) {
            // Any other state value uses the BTN_NORMAL slot, which keeps the index inside
            // m_shrunkFaces.
            const int nState = m_nState == BTN_HOVER || m_nState == BTN_PRESSED ? m_nState : BTN_NORMAL;
            if (HDC hdcShrunk = m_shrunkFaces[nState].For(hdcFace, m_nImageWidth, m_nImageHeight, cx, cy)) {
                hdcSource = hdcShrunk;
                cxSource = cx;
                cySource = cy;
            }
        }
        ::TransparentBlt(hdc, 0, 0, cx, cy, hdcSource, 0, 0, cxSource, cySource, kTransparentColor);
    }

    ::SetTextColor(hdc, crText);
    // The length plus one leaves room for the terminator; an empty caption gives a buffer of just
    // that one character.
    std::vector<wchar_t> text(static_cast<size_t>(::GetWindowTextLengthW(m_hWnd)) + 1, L'\0');
    ::GetWindowTextW(m_hWnd, text.data(), static_cast<int>(text.size()));
    ::DrawTextW(hdc, text.data(), -1, &rc, kCaptionFormat);
}

void CMyButton::DrawNow(UINT nItemAction, UINT nItemState) {
    CClientDC dc(m_hWnd);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID());
    dis.itemAction = nItemAction;
    dis.itemState = nItemState;
    dis.hwndItem = m_hWnd;
    dis.hDC = dc;
    GetClientRect(&dis.rcItem);
    // Reflected back to this control: DrawItem has run when this returns.
    ::SendMessageW(m_hWnd, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

bool CMyButton::IsInside(POINT point) const {
    RECT rc{};
    GetClientRect(&rc);
    return ::PtInRect(&rc, point) != FALSE;
}

void CMyButton::OnMouseMove(UINT, POINT point) {
    if (IsInside(point)) {
        if (m_nState == BTN_NORMAL) {
            // Only a button in the normal state turns to hover; a pressed button keeps its face
            // while the pointer moves over it.
            m_nState = BTN_HOVER;
            DrawNow(ODA_SELECT, ODS_FOCUS);
            ::SetCapture(m_hWnd);
        }
    } else if (m_nState == BTN_HOVER) {
        // Seen through the capture taken on entry.
        m_nState = BTN_NORMAL;
        DrawNow(ODA_DRAWENTIRE, ODS_DEFAULT);
        ::ReleaseCapture();
    }
    Default();
}

void CMyButton::OnLButtonDown(UINT, POINT) {
    m_nState = BTN_PRESSED;
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    Default();
}

void CMyButton::OnLButtonUp(UINT, POINT point) {
    bool bSent = false;
    if (IsInside(point)) {
        // A release counts as a click only after a press on this button. Either way, the button
        // stays hovered and keeps the capture, so that leaving is still seen.
        if (m_nState == BTN_PRESSED) {
            ::SendMessageW(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED),
                           reinterpret_cast<LPARAM>(m_hWnd));
            bSent = true;
        }
        m_nState = BTN_HOVER;
        ::SetCapture(m_hWnd);
    } else {
        m_nState = BTN_NORMAL;
        DrawNow(ODA_DRAWENTIRE, ODS_DEFAULT);
        ::ReleaseCapture();
    }
    // The handler of the command may have destroyed the button's window.
    if (m_hWnd == nullptr) return;
    // The flag covers only the platform's processing of this one release, so only the BN_CLICKED
    // that this processing raises is dropped.
    m_bReleasingAfterCommand = bSent;
    Default();
    m_bReleasingAfterCommand = false;
}

BOOL CMyButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM, LRESULT* pResult) {
    // Only a mouse release's duplicate: Space on a focused button clicks
    // through the platform alone, and that click must reach the parent.
    if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED || !m_bReleasingAfterCommand) return FALSE;
    *pResult = 0;
    return TRUE;
}

// Reports the background as erased without drawing anything, which leaves all painting to
// DrawItem.
BOOL CMyButton::OnEraseBkgnd(HDC) { return TRUE; }
