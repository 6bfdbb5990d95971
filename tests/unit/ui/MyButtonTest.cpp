// The skinned button: its state machine driven by mouse messages, recorded
// on both sides of the control (what the control itself does, and what it
// passes on to the platform's push-button processing), and its face, read
// back from the context of a print.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MyButton.h"
#include "UiTestSupport.h"

namespace {

using UiTest::Canvas;
using UiTest::CTestDialog;
using UiTest::FixtureName;
using UiTest::FixturePath;

constexpr COLORREF kMarker = RGB(255, 0, 255);
constexpr LPARAM kPrintFlags = PRF_CHECKVISIBLE | PRF_NONCLIENT | PRF_CLIENT | PRF_CHILDREN;

// --- recording ---------------------------------------------------------------

// One log for a row: "draw ..." for the button's own immediate draws,
// "command" for each click that reaches the dialog's message map, "std
// <message>" for what reaches the platform's processing.
std::vector<std::string> g_log;
WNDPROC g_pfnStandard = nullptr;

const char* MouseName(UINT message) {
    switch (message) {
        case WM_MOUSEMOVE: return "WM_MOUSEMOVE";
        case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
        case WM_LBUTTONUP: return "WM_LBUTTONUP";
        case WM_LBUTTONDBLCLK: return "WM_LBUTTONDBLCLK";
        case WM_KEYDOWN: return "WM_KEYDOWN";
        case WM_KEYUP: return "WM_KEYUP";
        default: return nullptr;
    }
}

// Installed under the control's own subclassing: sees exactly what the
// control passes on.
LRESULT CALLBACK StandardRecorder(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (const char* name = MouseName(message)) g_log.push_back(std::string("std ") + name);
    return ::CallWindowProcW(g_pfnStandard, hWnd, message, wParam, lParam);
}

// The platform sends WM_DRAWITEM to the parent; only DrawNow sends it to the
// button's own window.
class CRecordingButton : public CMyButton {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_DRAWITEM) {
            const auto* pDis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            std::string entry = "draw ";
            entry += pDis->itemAction == ODA_SELECT ? "select" : pDis->itemAction == ODA_DRAWENTIRE ? "entire" : "?";
            entry += pDis->itemState == ODS_FOCUS ? "/focus" : pDis->itemState == ODS_DEFAULT ? "/default" : "/?";
            g_log.push_back(entry);
        }
        return CMyButton::WindowProc(message, wParam, lParam);
    }
};

std::string SideBySide(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
    std::ostringstream out;
    out << "expected                          | actual\n";
    for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
        std::string e = i < expected.size() ? expected[i] : "";
        e.resize(34, ' ');
        out << e << "| " << (i < actual.size() ? actual[i] : "") << "\n";
    }
    return out.str();
}

// One dialog for the whole suite, whose button A gets a fresh skinned
// button object per case. The platform's side of the button and the parent
// are recorded.
class MyButtonTest : public UiTest::DialogSuite {
protected:
    static void SetUpTestSuite() {
        DialogSuite::SetUpTestSuite();
        HWND hButton = s_dlg->GetDlgItem(IDC_UI_BUTTON_A);
        g_pfnStandard = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(hButton, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StandardRecorder)));
        // The platform's processing of a release sends a click of its own
        // after the control's: the control drops it, so each click reaches
        // the dialog's map once.
        s_dlg->m_onClickA = [] { g_log.push_back("command"); };
    }
    // A skinned button on button A at (10, 70), 20 x 20, owner-drawn, with
    // pszFace for all three states (or none loaded), in the normal state.
    std::unique_ptr<CRecordingButton> MakeButton(const wchar_t* pszFace = L"red.bmp") {
        HWND hButton = s_dlg->GetDlgItem(IDC_UI_BUTTON_A);
        // A capture change ends whatever press the platform's side still holds.
        ::SetCapture(hButton);
        ::ReleaseCapture();
        ::SetWindowTextW(hButton, L"");
        auto button = std::make_unique<CRecordingButton>();
        EXPECT_TRUE(button->SubclassDlgItem(IDC_UI_BUTTON_A, s_dlg));
        EXPECT_TRUE(button->InitButton(s_dlg));
        if (pszFace != nullptr) {
            const std::wstring face = FixtureName(pszFace);
            EXPECT_TRUE(button->LoadBitmaps(face.c_str(), face.c_str(), face.c_str()));
        }
        button->MoveWindow(10, 70, 20, 20);
        g_log.clear();
        return button;
    }

};


TEST_F(MyButtonTest, StateMachineFollowsTheMouse) {
    constexpr POINT in{5, 5};
    constexpr POINT out{50, 50};
    struct Step {
        UINT message;
        POINT point;
    };
    enum Capture { NotOurs, Ours, Either };
    struct Row {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> log;
        int state;
        Capture capture;
    };
    const Row rows[] = {
        {"entering: one hover redraw, mouse captured",
         {{WM_MOUSEMOVE, in}},
         {"draw select/focus", "std WM_MOUSEMOVE"},
         CMyButton::BTN_HOVER, Ours},
        {"moving inside: no more redraws",
         {{WM_MOUSEMOVE, in}, {WM_MOUSEMOVE, in}, {WM_MOUSEMOVE, in}},
         {"draw select/focus", "std WM_MOUSEMOVE", "std WM_MOUSEMOVE", "std WM_MOUSEMOVE"},
         CMyButton::BTN_HOVER, Ours},
        {"leaving: normal redraw, capture released",
         {{WM_MOUSEMOVE, in}, {WM_MOUSEMOVE, out}},
         {"draw select/focus", "std WM_MOUSEMOVE", "draw entire/default", "std WM_MOUSEMOVE"},
         CMyButton::BTN_NORMAL, NotOurs},
        // The platform's processing of the release lets go of its own capture
        // after the control has taken it.
        {"press and release inside: one command, before the release goes on",
         {{WM_LBUTTONDOWN, in}, {WM_LBUTTONUP, in}},
         {"std WM_LBUTTONDOWN", "command", "std WM_LBUTTONUP"},
         CMyButton::BTN_HOVER, Either},
        {"press, out and back in, release inside: the press held, one command",
         {{WM_LBUTTONDOWN, in}, {WM_MOUSEMOVE, out}, {WM_MOUSEMOVE, in}, {WM_LBUTTONUP, in}},
         {"std WM_LBUTTONDOWN", "std WM_MOUSEMOVE", "std WM_MOUSEMOVE", "command", "std WM_LBUTTONUP"},
         CMyButton::BTN_HOVER, Either},
        {"held down outside: the pressed look stays",
         {{WM_LBUTTONDOWN, in}, {WM_MOUSEMOVE, out}},
         {"std WM_LBUTTONDOWN", "std WM_MOUSEMOVE"},
         CMyButton::BTN_PRESSED, Either},
        {"press, out, release outside: no command, normal redraw",
         {{WM_LBUTTONDOWN, in}, {WM_MOUSEMOVE, out}, {WM_LBUTTONUP, out}},
         {"std WM_LBUTTONDOWN", "std WM_MOUSEMOVE", "draw entire/default", "std WM_LBUTTONUP"},
         CMyButton::BTN_NORMAL, NotOurs},
        {"release inside without a press: hover, captured, no command",
         {{WM_LBUTTONUP, in}},
         {"std WM_LBUTTONUP"},
         CMyButton::BTN_HOVER, Ours},
        {"release outside: normal redraw",
         {{WM_LBUTTONUP, out}},
         {"draw entire/default", "std WM_LBUTTONUP"},
         CMyButton::BTN_NORMAL, NotOurs},
        {"double click: the second press is the platform's, one command",
         {{WM_LBUTTONDOWN, in}, {WM_LBUTTONUP, in}, {WM_LBUTTONDBLCLK, in}, {WM_LBUTTONUP, in}},
         {"std WM_LBUTTONDOWN", "command", "std WM_LBUTTONUP", "std WM_LBUTTONDBLCLK", "std WM_LBUTTONUP"},
         CMyButton::BTN_HOVER, Either},
        // The keyboard clicks through the platform alone, and that click
        // must still arrive.
        {"Space on the button: one command, from the platform",
         {{WM_KEYDOWN, {VK_SPACE, 0}}, {WM_KEYUP, {VK_SPACE, 0}}},
         {"std WM_KEYDOWN", "std WM_KEYUP", "command"},
         CMyButton::BTN_NORMAL, Either},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto button = MakeButton();
        for (const Step& step : row.steps) {
            if (step.message == WM_KEYDOWN || step.message == WM_KEYUP) {
                // A key step's point holds the virtual key.
                ::SendMessageW(*button, step.message, static_cast<WPARAM>(step.point.x),
                               step.message == WM_KEYUP ? 0xC0000001 : 1);
                continue;
            }
            const WPARAM keys = step.message == WM_LBUTTONUP || step.message == WM_MOUSEMOVE ? 0 : MK_LBUTTON;
            ::SendMessageW(*button, step.message, keys, MAKELPARAM(step.point.x, step.point.y));
        }
        EXPECT_EQ(g_log, row.log) << SideBySide(row.log, g_log);
        EXPECT_EQ(button->m_nState, row.state);
        if (row.capture != Either) {
            EXPECT_EQ(::GetCapture() == button->m_hWnd, row.capture == Ours);
        }
    }
}

TEST_F(MyButtonTest, InitButtonMakesItOwnerDrawnWithTheParentsFontAndLoadBitmapsSizesIt) {
    // A plain push button to start from.
    ::SetWindowLongPtrW(s_dlg->GetDlgItem(IDC_UI_BUTTON_A), GWL_STYLE, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON);
    const auto button = MakeButton(nullptr);
    EXPECT_EQ(button->GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
    EXPECT_NE(button->GetStyle() & WS_VISIBLE, 0u) << "nothing removed";
    EXPECT_EQ(button->m_pFont, s_dlg->GetFont());
    EXPECT_NE(button->m_pFont, nullptr);
    // The caption colour goes back to black on every initialisation.
    button->m_crText = RGB(1, 2, 3);
    EXPECT_TRUE(button->InitButton(s_dlg));
    EXPECT_EQ(button->m_crText, RGB(0, 0, 0));

    const std::wstring face = FixtureName(L"quadrants.bmp");
    EXPECT_TRUE(button->LoadBitmaps(face.c_str(), nullptr, nullptr));
    RECT rc{};
    button->GetWindowRect(&rc);
    EXPECT_EQ(rc.right - rc.left, 10);
    EXPECT_EQ(rc.bottom - rc.top, 10);
}

// --- the face ---------------------------------------------------------------

// What the layered dialog captures: a print into a context of the button's
// client size, here filled beforehand with a marker colour.
std::unique_ptr<Canvas> Print(CMyButton& button, int cx, int cy) {
    auto canvas = std::make_unique<Canvas>(cx, cy, kMarker);
    ::SendMessageW(button, WM_PRINT, reinterpret_cast<WPARAM>(canvas->Dc()), kPrintFlags);
    return canvas;
}

TEST_F(MyButtonTest, FaceIsStretchedToTheButton) {
    UiTest::WriteBmp(FixturePath(L"quadrants30.bmp"), 30, 30, [](int x, int y) {
        if (y < 15) return x < 15 ? RGB(255, 0, 0) : RGB(0, 255, 0);
        return x < 15 ? RGB(0, 0, 255) : RGB(255, 255, 0);
    });
    struct Case {
        const wchar_t* face;
        int size;  // of the button
    };
    const Case cases[] = {{L"quadrants.bmp", 20}, {L"quadrants30.bmp", 15}, {L"quadrants.bmp", 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const auto button = MakeButton(nullptr);
        const std::wstring face = FixtureName(c.face);
        ASSERT_TRUE(button->LoadBitmaps(face.c_str(), nullptr, nullptr));
        button->MoveWindow(10, 70, c.size, c.size);
        const auto canvas = Print(*button, c.size, c.size);
        const int edge = c.size - 2;
        EXPECT_EQ(canvas->At(1, 1), RGB(255, 0, 0));
        EXPECT_EQ(canvas->At(edge, 1), RGB(0, 255, 0));
        EXPECT_EQ(canvas->At(1, edge), RGB(0, 0, 255));
        EXPECT_EQ(canvas->At(edge, edge), RGB(255, 255, 0));
        const std::vector<COLORREF> all = canvas->All();
        EXPECT_EQ(std::count(all.begin(), all.end(), kMarker), 0) << "the whole button is covered";
    }
}

TEST_F(MyButtonTest, AFaceFarLargerThanTheButtonIsDrawnFromACopyWithTheSamePixels) {
    // 1.1 million pixels: bands of colour, with pure white squares that the
    // stretch must leave out wherever they land.
    constexpr int kFaceWidth = 1100, kFaceHeight = 1000;
    UiTest::WriteBmp(FixturePath(L"large.bmp"), kFaceWidth, kFaceHeight, [](int x, int y) {
        if ((x / 300 + y / 300) % 3 == 0) return RGB(255, 255, 255);
        return RGB(x * 255 / kFaceWidth, y * 255 / kFaceHeight, (x + y) % 256);
    });
    auto button = MakeButton(L"large.bmp");
    for (SIZE size : {SIZE{15, 15}, SIZE{70, 28}, SIZE{15, 15}}) {
        SCOPED_TRACE(::testing::Message() << size.cx << " x " << size.cy);
        button->MoveWindow(10, 70, size.cx, size.cy);
        const auto canvas = Print(*button, size.cx, size.cy);
        EXPECT_TRUE(button->m_shrunkFaces[CMyButton::BTN_NORMAL].Made());
        // What stretching the face itself draws.
        Canvas stretched(size.cx, size.cy, kMarker);
        ASSERT_TRUE(::TransparentBlt(stretched.Dc(), 0, 0, size.cx, size.cy, button->m_dcNormal, 0, 0, kFaceWidth,
                                     kFaceHeight, RGB(255, 255, 255)));
        const std::vector<COLORREF> expected = stretched.All();
        EXPECT_EQ(canvas->All(), expected);
        EXPECT_GT(std::count(expected.begin(), expected.end(), kMarker), 0) << "white squares left out";
    }
    // A face that is not far larger is drawn as it is.
    button.reset();
    button = MakeButton(L"quadrants.bmp");
    Print(*button, 20, 20);
    EXPECT_FALSE(button->m_shrunkFaces[CMyButton::BTN_NORMAL].Made());
}

TEST_F(MyButtonTest, PureWhiteIsLeftUndrawnAndNearWhiteIsDrawn) {
    UiTest::WriteBmp(FixturePath(L"whites.bmp"), 6, 2, [](int x, int) {
        return x < 2 ? RGB(255, 255, 255) : x < 4 ? RGB(254, 255, 255) : RGB(0, 0, 0);
    });
    const auto button = MakeButton(L"whites.bmp");
    button->MoveWindow(10, 70, 6, 2);
    const auto canvas = Print(*button, 6, 2);
    EXPECT_EQ(canvas->At(0, 0), kMarker);
    EXPECT_EQ(canvas->At(1, 1), kMarker);
    EXPECT_EQ(canvas->At(2, 0), RGB(254, 255, 255));
    EXPECT_EQ(canvas->At(4, 1), RGB(0, 0, 0));
}

TEST_F(MyButtonTest, CaptionTakesTheStateColourAndAMissingFaceDrawsNothing) {
    UiTest::WriteBmp(FixturePath(L"white.bmp"), 10, 10, [](int, int) { return RGB(255, 255, 255); });
    const COLORREF normal = RGB(0, 0, 0), hover = RGB(17, 17, 17), press = RGB(127, 63, 63);
    const COLORREF red = RGB(255, 0, 0);
    struct Case {
        const char* what;
        const wchar_t* faces[3];  // normal, hover, pressed
        int state;
        COLORREF caption;        // the colour that must show, or kMarker for no caption
        bool face;               // whether red face pixels show
        BOOL loaded;             // what LoadBitmaps answers: FALSE when any face is missing
    };
    const Case cases[] = {
        {"normal", {L"white.bmp", L"white.bmp", L"white.bmp"}, CMyButton::BTN_NORMAL, normal, false, TRUE},
        {"hover", {L"white.bmp", L"white.bmp", L"white.bmp"}, CMyButton::BTN_HOVER, hover, false, TRUE},
        {"pressed", {L"white.bmp", L"white.bmp", L"white.bmp"}, CMyButton::BTN_PRESSED, press, false, TRUE},
        {"hover face missing: the caption only", {L"red.bmp", L"missing.bmp", L"red.bmp"}, CMyButton::BTN_HOVER,
         hover, false, FALSE},
        {"normal face of the same button still there", {L"red.bmp", L"missing.bmp", L"red.bmp"},
         CMyButton::BTN_NORMAL, normal, true, FALSE},
        {"pressed face missing: the caption only", {L"red.bmp", L"red.bmp", L"missing.bmp"}, CMyButton::BTN_PRESSED,
         press, false, FALSE},
        {"normal face missing: nothing at all", {L"missing.bmp", L"red.bmp", L"red.bmp"}, CMyButton::BTN_NORMAL,
         kMarker, false, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto button = MakeButton(nullptr);
        EXPECT_EQ(button->LoadBitmaps(FixtureName(c.faces[0]).c_str(), FixtureName(c.faces[1]).c_str(),
                                      FixtureName(c.faces[2]).c_str()),
                  c.loaded);
        button->SetWindowText(L"WWW");
        button->MoveWindow(10, 70, 40, 20);
        button->m_nState = c.state;
        const auto canvas = Print(*button, 40, 20);
        const std::vector<COLORREF> all = canvas->All();
        auto count = [&](COLORREF colour) { return std::count(all.begin(), all.end(), colour); };
        if (c.caption == kMarker) {
            EXPECT_EQ(count(kMarker), static_cast<std::ptrdiff_t>(all.size()));
            continue;
        }
        EXPECT_GT(count(c.caption), 0);
        for (COLORREF other : {normal, hover, press}) {
            if (other != c.caption) {
                EXPECT_EQ(count(other), 0);
            }
        }
        EXPECT_EQ(count(red) > 0, c.face);
    }
}

}  // namespace
