// The skinned progress bar: the fill arithmetic and the column-by-column
// sweep (recorded as the update rectangle of every paint), the clamps, two
// threads moving it at once, its pixels on screen and in a print, and what it
// tells assistive technology.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <climits>
#include <cwchar>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "BmpProgressCtrl.h"
#include "UiTestSupport.h"

namespace {

using UiTest::Canvas;
using UiTest::CTestDialog;
using UiTest::PumpUntil;

constexpr COLORREF kBarMarker = RGB(255, 0, 255);
constexpr int kBarHeight = 14;

// Columns [left, right) of one paint.
using Span = std::pair<int, int>;

std::vector<Span> Columns(int first, int last) {
    std::vector<Span> spans;
    for (int x = first; x <= last; ++x) spans.push_back({x, x + 1});
    return spans;
}

std::vector<Span> operator+(std::vector<Span> a, const std::vector<Span>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string Describe(const std::vector<Span>& spans) {
    std::ostringstream out;
    out << spans.size() << " paints:";
    for (const Span& s : spans) out << " [" << s.first << "," << s.second << ")";
    return out.str();
}

// The colours of row y of a memory context's bitmap, but for its two end
// columns, which the strips' rounded ends blend with the card.
std::set<COLORREF> RowColours(HDC hdc, int width, int y) {
    std::set<COLORREF> colours;
    for (int x = 1; x + 1 < width; ++x) colours.insert(::GetPixel(hdc, x, y));
    return colours;
}

// What a print of the bar shows along its middle row: the filled strip's
// colours left of the fill, the empty strip's up to the width, the canvas
// beyond. The two strips share no colour there.
void ExpectPrint(CBmpProgressCtrl& bar, const Canvas& canvas, int fill, int width) {
    const int y = kBarHeight / 2;
    const std::set<COLORREF> filled = RowColours(bar.m_dcRun, 197, y);
    const std::set<COLORREF> empty = RowColours(bar.m_dcNormal, 197, y);
    for (COLORREF c : filled) ASSERT_EQ(empty.count(c), 0u) << std::hex << c;
    std::ostringstream wrong;
    for (int x = 1; x + 1 < 197; ++x) {
        const COLORREF at = canvas.At(x, y);
        const char* expected = nullptr;
        if (x >= width) {
            if (at != kBarMarker) expected = "nothing";
        } else if (x + 1 < fill) {
            if (filled.count(at) == 0) expected = "the filled strip";
        } else if (x > fill && x + 1 < width) {
            if (empty.count(at) == 0) expected = "the empty strip";
        }
        if (expected != nullptr) wrong << " x " << x << " (" << expected << ")";
    }
    EXPECT_EQ(wrong.str(), "");
}

// Records the update rectangle of every paint; every paint runs on the
// dialog's thread, whichever thread asked for it.
class CRecordingBar : public CBmpProgressCtrl {
public:
    std::vector<Span> m_paints;
    bool m_bFullHeight = true;

    // The standard control's own position, asked past the subclass.
    LRESULT StandardPos() const { return ::CallWindowProcW(m_pfnSuper, m_hWnd, PBM_GETPOS, 0, 0); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // A paint that finds nothing to update changes nothing on screen: it
        // comes when this thread's own queue painted a column before the
        // worker's synchronous request for it arrived.
        RECT rc{};
        if (message == WM_PAINT && ::GetUpdateRect(m_hWnd, &rc, FALSE)) {
            m_paints.push_back({rc.left, rc.right});
            m_bFullHeight = m_bFullHeight && rc.top == 0 && rc.bottom == kBarHeight;
        }
        return CBmpProgressCtrl::WindowProc(message, wParam, lParam);
    }
};

// One dialog for the whole suite; every case attaches a fresh bar object
// to its progress item.
class BmpProgressCtrlTest : public UiTest::DialogSuite {
protected:

    // A bar set up the way the dialogs do it: placed, loaded, range set, at 0.
    std::unique_ptr<CRecordingBar> MakeBar(int nClientWidth = 197, int nMax = 100) {
        auto bar = std::make_unique<CRecordingBar>();
        EXPECT_TRUE(bar->SubclassDlgItem(IDC_UI_PROGRESS, s_dlg));
        bar->ShowWindow(SW_SHOW);
        bar->MoveWindow(20, 90, nClientWidth, kBarHeight);
        EXPECT_TRUE(bar->LoadBitmaps());
        bar->m_nMax = nMax;
        bar->SetBarPos(0);
        bar->UpdateWindow();
        bar->m_paints.clear();
        return bar;
    }

};


TEST_F(BmpProgressCtrlTest, LoadBitmapsKeepsTheClientSizeAndSizesTheBarToItsStrip) {
    const auto bar = MakeBar(200);
    EXPECT_EQ(bar->m_nClientWidth, 200);
    EXPECT_EQ(bar->m_nClientHeight, kBarHeight);
    EXPECT_EQ(bar->m_nImageWidth, 197);
    EXPECT_EQ(bar->m_nImageHeight, 14);
    RECT rc{};
    bar->GetWindowRect(&rc);
    EXPECT_EQ(rc.right - rc.left, 197);
}

TEST_F(BmpProgressCtrlTest, SweepsTheChangedColumnsOneByOneLeftToRight) {
    const auto bar = MakeBar();
    struct Step {
        int pos;
        int fill;
        std::vector<Span> paints;
    };
    const Step steps[] = {
        {50, 98, Columns(0, 97)},
        {50, 98, {}},
        {80, 157, Columns(98, 156)},
        {60, 118, Columns(118, 156)},  // shrinking also sweeps left to right
        {100, 197, Columns(118, 196)},
        {0, 0, {{0, 197}}},            // back to 0: one paint, at once
        {0, 0, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.pos);
        bar->m_paints.clear();
        bar->SetBarPos(s.pos);
        EXPECT_EQ(bar->m_nFillWidth, s.fill);
        EXPECT_EQ(bar->m_nPrevFillWidth, s.fill);
        EXPECT_EQ(bar->m_paints, s.paints) << Describe(bar->m_paints);
    }
    EXPECT_TRUE(bar->m_bFullHeight);
}

TEST_F(BmpProgressCtrlTest, FillIsHeldToTheBarAndNeverDividesByZero) {
    struct Case {
        const char* what;
        int width;
        int max;
        int pos;
        int fill;
    };
    const Case cases[] = {
        {"29 of 100 on 200 columns: divided first", 200, 100, 29, 57},
        {"above the range: the whole bar", 197, 100, 150, 197},
        {"the largest position", 197, 100, INT_MAX, 197},
        {"below the range: no fill", 197, 100, -20, 0},
        {"the smallest position", 197, 100, INT_MIN, 0},
        {"no range", 197, 0, 50, 0},
        {"a negative range", 197, -5, 50, 0},
        {"no width when loaded", 0, 100, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bar = MakeBar(c.width, c.max);
        bar->SetBarPos(c.pos);
        EXPECT_EQ(bar->m_nFillWidth, c.fill);
        EXPECT_EQ(bar->m_nPrevFillWidth, c.fill);
        EXPECT_EQ(bar->m_paints, Columns(0, c.fill - 1)) << Describe(bar->m_paints);
        // Painting and printing with these values draws without failing: a
        // print shows the filled strip up to the fill, the empty strip after
        // it up to the width the bar had when it loaded, and nothing beyond.
        bar->InvalidateRect(nullptr, TRUE);
        bar->UpdateWindow();
        Canvas canvas(197, kBarHeight, kBarMarker);
        EXPECT_EQ(bar->SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(canvas.Dc()), PRF_CLIENT), 0);
        ExpectPrint(*bar, canvas, c.fill, c.width);
    }
}

// The value changes seen by an out-of-context hook on this process: they
// arrive through this thread's queue, in the order they were raised. A
// description change that the test raises itself marks where it looks.
std::vector<HWND> g_valueChanges;
bool g_bMarkSeen = false;
void CALLBACK OnValueChange(HWINEVENTHOOK, DWORD event, HWND hWnd, LONG idObject, LONG idChild, DWORD, DWORD) {
    if (idObject != OBJID_CLIENT || idChild != CHILDID_SELF) return;
    if (event == EVENT_OBJECT_VALUECHANGE) g_valueChanges.push_back(hWnd);
    if (event == EVENT_OBJECT_DESCRIPTIONCHANGE) g_bMarkSeen = true;
}

// Every value change raised before now has arrived.
bool ValueChangesArrived(HWND hBar) {
    g_bMarkSeen = false;
    ::NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, hBar, OBJID_CLIENT, CHILDID_SELF);
    return PumpUntil([] { return g_bMarkSeen; });
}

TEST_F(BmpProgressCtrlTest, ReportsItsPositionWithoutTouchingTheStandardControl) {
    const auto bar = MakeBar();
    static_assert(EVENT_OBJECT_DESCRIPTIONCHANGE + 1 == EVENT_OBJECT_VALUECHANGE);
    HWINEVENTHOOK hHook = ::SetWinEventHook(EVENT_OBJECT_DESCRIPTIONCHANGE, EVENT_OBJECT_VALUECHANGE, nullptr,
                                            &OnValueChange, ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hHook, nullptr);
    struct Step {
        int pos;
        std::vector<Span> paints;
        LRESULT reported;  // PBM_GETPOS afterwards
        size_t changes;    // value-change events it raised
    };
    const Step steps[] = {
        {50, Columns(0, 97), 50, 1},
        {50, {}, 50, 0},
        {-20, {{0, 98}}, 0, 1},  // held to the range, as the fill is
        {250, Columns(0, 196), 100, 1},
        {100, {}, 100, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.pos);
        bar->m_paints.clear();
        g_valueChanges.clear();
        bar->SetBarPos(s.pos);
        ASSERT_TRUE(ValueChangesArrived(*bar));
        EXPECT_EQ(bar->SendMessage(PBM_GETPOS), s.reported);
        EXPECT_EQ(bar->SendMessage(PBM_GETRANGE, TRUE), 0);
        PBRANGE range{-1, -1};
        EXPECT_EQ(bar->SendMessage(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range)), 100);
        EXPECT_EQ(range.iLow, 0);
        EXPECT_EQ(range.iHigh, 100);
        // The questions add no paints, and the standard control is never set.
        EXPECT_TRUE(PumpUntil([&] { return !::GetUpdateRect(*bar, nullptr, FALSE); }));
        EXPECT_EQ(bar->m_paints, s.paints) << Describe(bar->m_paints);
        EXPECT_EQ(bar->StandardPos(), 0);
        EXPECT_EQ(g_valueChanges, std::vector<HWND>(s.changes, bar->m_hWnd));
    }
    ::UnhookWinEvent(hHook);
    // A bar without a range reports none.
    bar->m_nMax = 0;
    bar->SetBarPos(30);
    EXPECT_EQ(bar->SendMessage(PBM_GETPOS), 0);
    EXPECT_EQ(bar->SendMessage(PBM_GETRANGE, FALSE), 0);
}

TEST_F(BmpProgressCtrlTest, TwoThreadsMovingTheBarTakeTurns) {
    const auto bar = MakeBar();
    // The worker's sweep needs this thread to paint each column; this
    // thread's own call comes in the middle of it and must wait its turn
    // while still painting for the worker.
    std::thread worker([&] { bar->SetBarPos(100); });
    ASSERT_TRUE(PumpUntil([&] { return !bar->m_paints.empty(); }));
    bar->SetBarPos(30);
    worker.join();
    EXPECT_EQ(bar->m_paints, Columns(0, 196) + Columns(59, 196)) << Describe(bar->m_paints);
    EXPECT_EQ(bar->m_nFillWidth, 59);
    EXPECT_EQ(bar->m_nPrevFillWidth, 59);
}

// Strips of the test's own, twenty times the bar's size each way, and a
// shrink that fails where the test says.
class CLargeStripsBar : public CRecordingBar {
public:
    bool m_bFailNormalShrink = false;
    bool m_bFailRunShrink = false;

protected:
    HBITMAP LoadStrip(LPCWSTR pszName) override {
        // Each strip with a colour that counts the bar's columns, 20 strip
        // columns to one: the filled strip in its blue, the empty one in its
        // green. Drawn at a wrong scale, a column shows another's colour.
        const bool bRun = std::wcsstr(pszName, L"bar-run") != nullptr;
        CClientDC screen(nullptr);
        HBITMAP hStrip = ::CreateCompatibleBitmap(screen, kWidth, kHeight);
        CMemoryDC dc(screen);
        CSelectObject select(dc, hStrip);
        for (int x = 0; x < kWidth; x += 20) {
            const RECT rc{x, 0, x + 20, kHeight};
            CBrush brush(::CreateSolidBrush(bRun ? RGB(64, 128, x / 20) : RGB(200, x / 20, 200)));
            ::FillRect(dc, &rc, brush.Get());
        }
        return hStrip;
    }
    BOOL ShrinkStrip(CBitmap& bitmap, CMemoryDC& dc, int cxFrom, int cyFrom, int cx, int cy) override {
        const bool bRun = dc.Get() == m_dcRun.Get();
        if (bRun ? m_bFailRunShrink : m_bFailNormalShrink) return FALSE;
        return CBmpProgressCtrl::ShrinkStrip(bitmap, dc, cxFrom, cyFrom, cx, cy);
    }

private:
    static constexpr int kWidth = 197 * 20;
    static constexpr int kHeight = kBarHeight * 20;
};

TEST_F(BmpProgressCtrlTest, StripsFarLargerThanTheBarShowTheSameWhetherOrNotTheyCouldBeShrunk) {
    struct Case {
        const char* what;
        bool bFailNormal, bFailRun;
    };
    const Case cases[] = {
        {"both shrunk", false, false},
        {"the empty strip could not be shrunk", true, false},
        {"the filled strip could not be shrunk", false, true},
        {"neither could", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bar = std::make_unique<CLargeStripsBar>();
        bar->m_bFailNormalShrink = c.bFailNormal;
        bar->m_bFailRunShrink = c.bFailRun;
        ASSERT_TRUE(bar->SubclassDlgItem(IDC_UI_PROGRESS, s_dlg));
        bar->MoveWindow(20, 90, 197, kBarHeight);
        ASSERT_TRUE(bar->LoadBitmaps());
        bar->MoveWindow(20, 90, 197, kBarHeight);
        bar->m_nMax = 100;
        bar->SetBarPos(50);  // fill 98
        Canvas canvas(197, kBarHeight, kBarMarker);
        bar->SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(canvas.Dc()), PRF_CLIENT);
        // Column x shows column 20 x of a strip: of the filled one within the
        // fill, of the empty one beyond it.
        std::ostringstream wrong;
        for (int x = 0; x < 197; ++x) {
            const COLORREF expected = x < 98 ? RGB(64, 128, x) : RGB(200, x, 200);
            if (canvas.At(x, kBarHeight / 2) != expected) wrong << " " << x;
        }
        EXPECT_EQ(wrong.str(), "") << "columns drawn wrong";
    }
}

TEST_F(BmpProgressCtrlTest, WhiteIsTransparentOnScreenAndOpaqueInAPrintThatIgnoresSizeAndVisibility) {
    const auto bar = MakeBar();
    bar->SetBarPos(50);  // fill 98
    // Marked pixels in the strips themselves: pure white and near white.
    ::SetPixel(bar->m_dcRun, 20, 7, RGB(255, 255, 255));
    ::SetPixel(bar->m_dcNormal, 150, 7, RGB(255, 255, 255));
    ::SetPixel(bar->m_dcNormal, 151, 7, RGB(254, 255, 255));
    const COLORREF normal20 = ::GetPixel(bar->m_dcNormal, 20, 7);
    const COLORREF run60 = ::GetPixel(bar->m_dcRun, 60, 7);
    const COLORREF normal160 = ::GetPixel(bar->m_dcNormal, 160, 7);
    ASSERT_NE(run60, normal160);
    ASSERT_NE(normal20, RGB(255, 255, 255));

    struct Probe {
        int x;
        COLORREF screen;  // through the paint handler, over the marker
        COLORREF print;
    };
    const Probe probes[] = {
        {20, normal20, RGB(255, 255, 255)},  // the empty bar shows through the fill
        {150, kBarMarker, RGB(255, 255, 255)},
        {151, RGB(254, 255, 255), RGB(254, 255, 255)},
        {60, run60, run60},
        {160, normal160, normal160},
    };

    // On screen: the marker is put under the bar, then the bar paints over it.
    {
        CClientDC dc(*bar);
        RECT rc{0, 0, 197, kBarHeight};
        CBrush marker(::CreateSolidBrush(kBarMarker));
        ::FillRect(dc, &rc, marker.Get());
        bar->InvalidateRect(nullptr, FALSE);
        bar->UpdateWindow();
        for (const Probe& p : probes) EXPECT_EQ(::GetPixel(dc, p.x, 7), p.screen) << "screen x " << p.x;
    }

    // Printed while hidden at zero size, the way the dialogs put it away.
    bar->MoveWindow(20, 90, 0, 0);
    bar->ShowWindow(SW_HIDE);
    Canvas canvas(197, kBarHeight, kBarMarker);
    EXPECT_EQ(bar->SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(canvas.Dc()),
                                PRF_CHECKVISIBLE | PRF_NONCLIENT | PRF_CLIENT | PRF_CHILDREN),
              0);
    for (const Probe& p : probes) EXPECT_EQ(canvas.At(p.x, 7), p.print) << "print x " << p.x;
}

}  // namespace
