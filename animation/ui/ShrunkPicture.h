// A damaged skin can hold a picture far larger than the control that shows it
// (20000 x 20000 pixels for a 15 x 15 button). Stretching all of it on every
// draw costs seconds each time, and the dialog, which draws its controls on
// every frame, stops answering. Such a picture is drawn from a copy shrunk
// once to the size it is drawn at.
#pragma once

#include <windows.h>

#include <optional>

#include "Afx.h"

// More than a million pixels (the skin's own pictures have a few thousand)
// and larger than cx x cy.
bool IsHugePicture(int cxPicture, int cyPicture, int cx, int cy);

// A copy of a picture at the size it is drawn at, for drawing with pure white
// left out (TransparentBlt): a pure white ground with the picture drawn over
// it as a stretching TransparentBlt draws it. Drawn 1:1 with white left out,
// the copy gives the pixels that stretching the picture gives.
class CShrunkPicture {
public:
    // The copy of the cxFrom x cyFrom picture selected into hdcPicture, at
    // cx x cy: made on first use and again when the size changes. Null when
    // it cannot be made; the caller then draws the picture itself.
    HDC For(HDC hdcPicture, int cxFrom, int cyFrom, int cx, int cy);
    void Reset();
    bool Made() const { return static_cast<bool>(m_dc); }

private:
    CMemoryDC m_dc;
    CBitmap m_bitmap;
    std::optional<CSelectObject> m_selection;
    int m_cx = 0;
    int m_cy = 0;
};
