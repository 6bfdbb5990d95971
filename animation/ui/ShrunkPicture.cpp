/*
 * Decides when a picture is too large to stretch on every draw, and keeps one shrunk copy that is
 * rebuilt only when the drawn size changes. Every failure leaves the object empty and returns
 * null.
 */
#include "ShrunkPicture.h"

#include <cstdint>

namespace {

constexpr int64_t kMostPixels = 1000000;
constexpr COLORREF kWhite = RGB(255, 255, 255);

}  // namespace

bool IsHugePicture(int cxPicture, int cyPicture, int cx, int cy) {
    // Example: 20000 x 20000 is 400000000 pixels, which is over the limit, and wider than a
    // 15-pixel button, so the picture is huge. The 64-bit product keeps large sides from
    // overflowing int.
    return static_cast<int64_t>(cxPicture) * cyPicture > kMostPixels && (cxPicture > cx || cyPicture > cy);
}

HDC CShrunkPicture::For(HDC hdcPicture, int cxFrom, int cyFrom, int cx, int cy) {
    // The copy is reused only if the context exists and the size matches. A failure resets m_cx to
    // 0, so the next call tries again.
    if (m_dc && m_cx == cx && m_cy == cy) return m_dc;
    Reset();
    if (cx <= 0 || cy <= 0 || !m_dc.CreateCompatibleDC(hdcPicture) ||
        !m_bitmap.Attach(::CreateCompatibleBitmap(hdcPicture, cx, cy))) {
        Reset();
        return nullptr;
    }
    m_selection.emplace(m_dc, m_bitmap.Get());
    const RECT rc{0, 0, cx, cy};
    if (!::FillRect(m_dc, &rc, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH))) ||
        !::TransparentBlt(m_dc, 0, 0, cx, cy, hdcPicture, 0, 0, cxFrom, cyFrom, kWhite)) {
        Reset();
        return nullptr;
    }
    m_cx = cx;
    m_cy = cy;
    return m_dc;
}

void CShrunkPicture::Reset() {
    m_selection.reset();
    m_bitmap.Reset();
    m_dc.Reset();
    m_cx = m_cy = 0;
}
