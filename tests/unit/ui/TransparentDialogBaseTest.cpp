// The layered dialog base: what a composition puts into the picture (read
// back from the 32-bit section, alpha included), what reaches the screen
// when it is pushed, the fades, and how the dialog and its companion window
// behave together.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <memory>
#include <new>
#include <thread>

#include "BmpProgressCtrl.h"
#include "MyButton.h"
#include "support/FailingAllocations.h"
#include "UiTestSupport.h"

namespace {

using UiTest::CTestDialog;
using UiTest::FixtureName;
using UiTest::FixturePath;
using UiTest::NearArgb;
using UiTest::Pixels;
using UiTest::PumpUntil;

constexpr uint32_t kTransparent = 0x00000000;
// 50 % green, premultiplied as the section holds it.
constexpr uint32_t kHalfGreenPremultiplied = 0x80008000;
constexpr uint32_t kOpaqueBlack = 0xFF000000;

class LayeredDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No fade-in unless a test asks for one.
        CTestDialog::SetFadeInStarted(TRUE);
        m_dlg = std::make_unique<CTestDialog>();
        ASSERT_EQ(m_dlg->Width(), static_cast<UINT>(UiTest::kPictureWidth))
            << "background not loaded, GDI+ status " << m_dlg->BackgroundStatus() << ", error " << ::GetLastError();
        ASSERT_TRUE(m_dlg->Create());
    }

    void TearDown() override {
        if (m_dlg->m_hWnd != nullptr) m_dlg->DestroyWindow();
        m_dlg.reset();
    }

    // A skinned button of the test dialog with one face for every state,
    // placed at x, y, cx, cy (dialog client pixels).
    void PlaceButton(CMyButton& button, UINT nID, const wchar_t* pszFace, int x, int y, int cx, int cy) {
        ASSERT_TRUE(button.SubclassDlgItem(nID, m_dlg.get()));
        ASSERT_TRUE(button.InitButton(m_dlg.get()));
        const std::wstring face = FixtureName(pszFace);
        ASSERT_TRUE(button.LoadBitmaps(face.c_str(), face.c_str(), face.c_str()));
        button.MoveWindow(x, y, cx, cy);
    }

    std::unique_ptr<CTestDialog> m_dlg;
};

// --- composition ---------------------------------------------------------------

TEST_F(LayeredDialogTest, PictureIsTheBackgroundOrTheCurrentPictureInItsPlace) {
    struct Case {
        const char* what;
        const wchar_t* frame;  // the current picture, or null for none
        uint32_t opaque;       // at the background's opaque red
        uint32_t half;         // at its 50 % green
        uint32_t clear;        // at its transparent half
    };
    const Case cases[] = {
        {"the background with its own alpha", nullptr, UiTest::kOpaqueRed, kHalfGreenPremultiplied, kTransparent},
        {"the current picture instead", L"frame.png", UiTest::kOpaqueBlue, UiTest::kOpaqueBlue, UiTest::kOpaqueBlue},
        {"a current picture whose file is missing: transparency, not the background", L"missing.png", kTransparent,
         kTransparent, kTransparent},
        {"cleared again: the background", nullptr, UiTest::kOpaqueRed, kHalfGreenPremultiplied, kTransparent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.frame != nullptr) {
            m_dlg->LoadFrameImage(FixturePath(c.frame).c_str());
        } else {
            m_dlg->ReplaceFrameImage(nullptr);
        }
        const Pixels picture = m_dlg->Compose();
        ASSERT_EQ(picture.width, UiTest::kPictureWidth);
        ASSERT_EQ(picture.height, UiTest::kPictureHeight);
        EXPECT_PRED2(NearArgb, picture.At(10, 10), c.opaque);
        EXPECT_PRED2(NearArgb, picture.At(200, 40), c.half);
        EXPECT_PRED2(NearArgb, picture.At(10, 100), c.clear);
    }
}

// The animation worker replaces the current picture while the dialog's
// thread composes: a replacement loads first and swaps under the lock, so a
// composition sees the old frame or the new one, never the background that
// a cleared picture would let through, and never a freed one.
TEST_F(LayeredDialogTest, FramesReplacedFromAWorkerNeverLetTheBackgroundThrough) {
    UiTest::WritePng(FixturePath(L"green.png"), UiTest::kPictureWidth, UiTest::kPictureHeight,
                     [](int, int) { return 0xFF00FF00u; });
    // Copies of two decoded frames: decoding a file each time would only
    // slow the race down.
    Gdiplus::Image blue(FixturePath(L"frame.png").c_str(), FALSE);
    Gdiplus::Image green(FixturePath(L"green.png").c_str(), FALSE);
    Gdiplus::Image* const frames[] = {&blue, &green};
    m_dlg->ReplaceFrameImage(blue.Clone());

    std::atomic<bool> bStop{false};
    std::atomic<int> nReplacements{0};
    std::thread worker([&] {
        for (int i = 1; !bStop; ++i, ++nReplacements) m_dlg->ReplaceFrameImage(frames[i % 2]->Clone());
    });
    constexpr int kCompositions = 2000;
    std::map<uint32_t, int> seen;
    for (int i = 0; i < kCompositions; ++i) {
        const Pixels picture = m_dlg->Compose();
        ++seen[picture.width == UiTest::kPictureWidth ? picture.At(10, 100) : 0xDEADu];
    }
    bStop = true;
    worker.join();
    m_dlg->ReplaceFrameImage(nullptr);
    // Only the two frames, opaque: the background is transparent there.
    for (const auto& [pixel, count] : seen) {
        EXPECT_TRUE(NearArgb(pixel, UiTest::kOpaqueBlue) || NearArgb(pixel, 0xFF00FF00u))
            << std::hex << pixel << " seen " << std::dec << count << " times in " << kCompositions;
    }
    EXPECT_GT(nReplacements, kCompositions / 10) << "the worker hardly ran";
}

TEST_F(LayeredDialogTest, MissingBackgroundMakesNoPictureAndAnEmptyDialog) {
    CTestDialog dlg(FixturePath(L"missing.png"));
    EXPECT_EQ(dlg.Width(), 0u);
    EXPECT_EQ(dlg.Height(), 0u);
    ASSERT_TRUE(dlg.Create());
    RECT rc{};
    ::GetWindowRect(dlg, &rc);
    EXPECT_EQ(rc.right - rc.left, 0);
    EXPECT_EQ(rc.bottom - rc.top, 0);
    EXPECT_TRUE(dlg.Compose().data.empty());
    dlg.DestroyWindow();
}

TEST_F(LayeredDialogTest, ChildrenAreCopiedOpaqueAndLaterOnesCoverEarlierOnes) {
    CMyButton first, second;
    // Both over the transparent half; they overlap on x 25..39, y 80..99.
    PlaceButton(first, IDC_UI_BUTTON_A, L"red.bmp", 10, 70, 30, 30);
    PlaceButton(second, IDC_UI_BUTTON_B, L"blue.bmp", 25, 80, 30, 30);
    const Pixels picture = m_dlg->Compose();
    EXPECT_EQ(picture.At(12, 72), 0xFFFF0000u);
    EXPECT_EQ(picture.At(50, 105), 0xFF0000FFu);
    EXPECT_EQ(picture.At(30, 90), 0xFF0000FFu) << "the later child is drawn over the earlier one";
    EXPECT_EQ(picture.At(70, 90), kTransparent);
}

TEST_F(LayeredDialogTest, AnEmptyOrHiddenChildLeavesNothingVisible) {
    CMyButton empty, hidden;
    CBmpProgressCtrl bar;
    PlaceButton(empty, IDC_UI_BUTTON_A, L"red.bmp", 10, 70, 0, 0);
    PlaceButton(hidden, IDC_UI_BUTTON_B, L"blue.bmp", 40, 70, 20, 20);
    hidden.ShowWindow(SW_HIDE);
    // The bar prints even when hidden; the way the dialogs take it out of
    // sight is both: zero size, then hidden.
    ASSERT_TRUE(bar.SubclassDlgItem(IDC_UI_PROGRESS, m_dlg.get()));
    bar.MoveWindow(80, 70, 197, 14);
    bar.LoadBitmaps();
    bar.SetBarPos(50);
    bar.MoveWindow(80, 70, 0, 0);
    bar.ShowWindow(SW_HIDE);

    const Pixels picture = m_dlg->Compose();
    for (int y = 60; y < UiTest::kPictureHeight; ++y) {
        for (int x = 0; x < UiTest::kPictureWidth; ++x) {
            ASSERT_EQ(picture.At(x, y), kTransparent) << "at " << x << "," << y;
        }
    }
}

TEST_F(LayeredDialogTest, CaretLineMarksTheFocusedEditFieldOnly) {
    HWND hEdit = m_dlg->GetDlgItem(IDC_UI_EDIT);
    CMyButton button;
    PlaceButton(button, IDC_UI_BUTTON_A, L"red.bmp", 200, 90, 20, 20);
    ::MoveWindow(hEdit, 20, 70, 120, 24, TRUE);
    ::SetFocus(hEdit);
    ASSERT_EQ(::GetFocus(), hEdit);
    POINT caret{};
    ASSERT_TRUE(::GetCaretPos(&caret));
    ::MapWindowPoints(hEdit, m_dlg->m_hWnd, &caret, 1);

    Pixels picture = m_dlg->Compose();
    for (int dy = 0; dy < 13; ++dy) {
        EXPECT_EQ(picture.At(caret.x, caret.y + dy), kOpaqueBlack) << "line pixel " << dy;
    }
    EXPECT_NE(picture.At(caret.x + 1, caret.y + 6), kOpaqueBlack) << "one pixel wide";

    // Focus elsewhere: the edit field shows its own background there.
    ::SetFocus(button);
    ASSERT_EQ(::GetFocus(), button.m_hWnd);
    picture = m_dlg->Compose();
    EXPECT_NE(picture.At(caret.x, caret.y + 6), kOpaqueBlack);
    EXPECT_EQ(picture.At(caret.x, caret.y + 6) >> 24, 0xFFu) << "the edit field is still there";
}

TEST_F(LayeredDialogTest, OverallOpacityIsAppliedWhenThePictureIsPushed) {
    // A bare X display shows a layered window over black, so what reaches
    // the screen is the picture scaled by the overall opacity.
    m_dlg->MoveWindow(700, 500, UiTest::kPictureWidth, UiTest::kPictureHeight);
    m_dlg->LoadFrameImage(FixturePath(L"frame.png").c_str());
    // Without a compositor the dialog's own opacity of 5 is not applied, and
    // Wine stacks the active dialog over its companion: take the dialog's
    // window out of sight without telling it, so the companion stays shown.
    m_dlg->SetWindowPos(nullptr, 0, 0, 0, 0,
                        SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT rcFake{};
    ::GetWindowRect(m_dlg->FakeWnd(), &rcFake);
    ASSERT_EQ(rcFake.left, 700);
    struct Case {
        int alpha;
        int blue;
    };
    const Case cases[] = {{255, 255}, {128, 128}, {64, 64}, {0x100 + 128, 128} /* only the low byte */};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        m_dlg->SetAlpha(c.alpha);
        m_dlg->RenderLayered();
        int blue = -1;
        EXPECT_TRUE(PumpUntil([&] {
            blue = GetBValue(UiTest::ScreenPixel(700 + 20, 500 + 20));
            return std::abs(blue - c.blue) <= 2;
        })) << "screen shows blue " << blue;
    }
}

// --- fades -------------------------------------------------------------------

// A fade that the test follows (a fade-out unless told otherwise): its
// thread, to wait for its end, and, when held, a first step that reaches the
// dialog only once the test's thread serves sent messages (in a wait that
// serves them, or a pump).
class CFollowedFade {
public:
    explicit CFollowedFade(bool bHeld, AFX_THREADPROC pfnFade = &CTestDialog::FadeOutThreadProc)
        : m_pfnFade(pfnFade) {
        s_pCurrent = this;
        if (bHeld) {
            m_hGate = ::CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        }
    }
    ~CFollowedFade() {
        if (m_hGate != nullptr) ::DestroyWindow(m_hGate);
        if (m_hThread != nullptr) ::CloseHandle(m_hThread);
        s_pCurrent = nullptr;
    }
    CFollowedFade(const CFollowedFade&) = delete;
    CFollowedFade& operator=(const CFollowedFade&) = delete;

    static UINT __cdecl ThreadProc(LPVOID pDialog) {
        CFollowedFade& fade = *s_pCurrent;
        HANDLE hThread = nullptr;
        ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &hThread, SYNCHRONIZE,
                          FALSE, 0);
        fade.m_hThread = hThread;
        if (fade.m_hGate != nullptr) ::SendMessageW(fade.m_hGate, WM_NULL, 0, 0);
        fade.m_bPassed = true;
        return fade.m_pfnFade(pDialog);
    }

    // Past its gate: it may have touched the dialog.
    bool Passed() const { return m_bPassed; }
    // Its thread has ended, serving this thread's messages meanwhile.
    bool WaitForEnd() {
        return PumpUntil([&] {
            HANDLE hThread = m_hThread;
            return hThread != nullptr && ::WaitForSingleObject(hThread, 0) == WAIT_OBJECT_0;
        });
    }

private:
    static inline CFollowedFade* s_pCurrent = nullptr;
    AFX_THREADPROC m_pfnFade;
    HWND m_hGate = nullptr;
    std::atomic<HANDLE> m_hThread{nullptr};
    std::atomic<bool> m_bPassed{false};
};


TEST_F(LayeredDialogTest, FirstShowInTheProcessFadesInAndALaterShowDoesNot) {
    CTestDialog::SetFadeInStarted(FALSE);
    CTestDialog first;
    ASSERT_TRUE(first.Create());
    ASSERT_TRUE(PumpUntil([&] { return first.FadeAlphas().size() >= 7 && !first.Fading(); }));
    EXPECT_EQ(first.FadeAlphas(), (std::vector<int>{40, 80, 120, 160, 200, 240, 255}));
    EXPECT_EQ(first.Alpha(), 255);

    CTestDialog second;
    ASSERT_TRUE(second.Create());
    // A fade started by that show would still be counted: it cannot step
    // before this thread serves its first paint.
    EXPECT_FALSE(second.Fading());
    EXPECT_TRUE(second.FadeAlphas().empty());
    EXPECT_EQ(second.Alpha(), 0);
    second.DestroyWindow();
    first.DestroyWindow();
}

TEST_F(LayeredDialogTest, CloseFadesOutAndLeavesTheDialogOpenAndTakingInput) {
    CMyButton button;
    PlaceButton(button, IDC_UI_BUTTON_A, L"red.bmp", 10, 70, 20, 20);
    int clicks = 0;
    m_dlg->m_onClickA = [&] { ++clicks; };
    m_dlg->SetAlpha(255);
    m_dlg->PostMessage(WM_CLOSE);
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->FadeAlphas().size() >= 7 && !m_dlg->Fading(); }));
    EXPECT_EQ(m_dlg->FadeAlphas(), (std::vector<int>{215, 175, 135, 95, 55, 15, 0}));

    EXPECT_TRUE(::IsWindow(*m_dlg));
    EXPECT_TRUE(::IsWindowVisible(*m_dlg));
    ::SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ::SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(clicks, 1);
}

TEST_F(LayeredDialogTest, FadesRunningTogetherEndAtTheBoundOfTheOneThatEndsLast) {
    // The fade-out's first paint is held while a fade-in starts beside it,
    // climbs back from the fade-out's first step and ends: this thread
    // serves the fade-in's paints meanwhile, and the fade-out waits for this
    // one. Then the fade-out goes on from there and ends last.
    CFollowedFade fadeIn(false, &CTestDialog::FadeInThreadProc);
    bool bHeld = false;
    m_dlg->m_onMessage = [&](UINT message, WPARAM, LPARAM) {
        if (message != WM_PAINT || bHeld || !m_dlg->InFadePaint()) return;
        bHeld = true;
        EXPECT_EQ(m_dlg->Alpha(), 215);
        // A paint of the platform's own comes in the middle too, dispatched
        // by the pump inside this sent one: it is no fade's step.
        ::InvalidateRect(*m_dlg, nullptr, FALSE);
        EXPECT_TRUE(m_dlg->BeginFade(&CFollowedFade::ThreadProc));
        EXPECT_TRUE(fadeIn.WaitForEnd());
    };
    m_dlg->SetAlpha(255);
    // The dialog's first paint is served now: pending, it would be served
    // by the pump inside the held paint and count as one of the fades'.
    m_dlg->UpdateWindow();
    m_dlg->PostMessage(WM_CLOSE);
    ASSERT_TRUE(PumpUntil([&] { return bHeld && !m_dlg->Fading(); }));
    m_dlg->m_onMessage = nullptr;
    // The fade-in's step, the held paint, then the fade-out's steps.
    EXPECT_EQ(m_dlg->FadeAlphas(), (std::vector<int>{255, 255, 215, 175, 135, 95, 55, 15, 0}));
    EXPECT_EQ(m_dlg->Alpha(), 0);
}

// The fade procedures are public, and a fade may be started without
// BeginFadeThread: it is not counted, and its end must leave the count of
// the counted ones as it was, or the destructor would stop waiting for a
// fade that still runs.
TEST_F(LayeredDialogTest, AFadeStartedOutsideTheCountLeavesTheCountAlone) {
    m_dlg->SetAlpha(255);
    {
        CFollowedFade direct(false);
        ASSERT_NE(AfxBeginThread(&CFollowedFade::ThreadProc, m_dlg.get()), nullptr);
        ASSERT_TRUE(direct.WaitForEnd());
    }
    EXPECT_EQ(m_dlg->Alpha(), 0);
    EXPECT_FALSE(m_dlg->Fading());

    // Counted from its start; it cannot step before this thread serves it.
    m_dlg->SetAlpha(255);
    CFollowedFade counted(true);
    ASSERT_TRUE(m_dlg->BeginFade(&CFollowedFade::ThreadProc));
    EXPECT_TRUE(m_dlg->Fading());
    ASSERT_TRUE(counted.WaitForEnd());
    EXPECT_FALSE(m_dlg->Fading());
}

// A start that fails takes its count back, whether AfxBeginThread says so or
// throws (its allocation): the destructor would wait for ever otherwise.
TEST_F(LayeredDialogTest, AFadeThatCouldNotStartIsNotCounted) {
    UiTest::TakeTraced();
    m_dlg->SetAlpha(255);
    TestSupport::FailAllocations(1);
    EXPECT_FALSE(m_dlg->BeginFade(&CTestDialog::FadeOutThreadProc));
    TestSupport::FailAllocations(0);
    EXPECT_FALSE(m_dlg->Fading());
    EXPECT_EQ(m_dlg->Alpha(), 255);
    const std::vector<std::string> traced = UiTest::TakeTraced();
    EXPECT_TRUE(UiTest::AnyHolds(traced, "starting a fade, stopped an exception: std::bad_alloc"))
        << ::testing::PrintToString(traced);
}

// A dialog in storage of the test's own, and after it another one at the same
// address: whatever a fade still did after its dialog was gone, it would do
// to the second one. The destructor waits for every fade that was started,
// whether its thread is in a paint that the dialog's thread has not served
// yet or has not run at all.
TEST(LayeredDialogLifetime, NoFadeTouchesTheDialogAfterItIsGone) {
    CTestDialog::SetFadeInStarted(TRUE);
    struct Case {
        const char* what;
        bool bHeld;         // the fade's thread is held before its first step
        bool bWindowFirst;  // the window is destroyed before the object
        CTestDialog::EventFactory pfnMakeEvent;
    };
    // Without its events the dialog cannot stop its fades early, and the
    // destructor looks at the count instead of waiting for it to fall.
    const CTestDialog::EventFactory noEvents = [](BOOL, BOOL) -> HANDLE { return nullptr; };
    const Case cases[] = {
        {"its thread has not reached the dialog yet", true, true, &CTestDialog::MakeEvent},
        {"it waits in a paint; the window goes, then the object", false, true, &CTestDialog::MakeEvent},
        {"it waits in a paint while the object goes with its window there", false, false, &CTestDialog::MakeEvent},
        {"no events, its thread has not reached the dialog yet", true, true, noEvents},
        {"no events, it waits in a paint while the object goes with its window there", false, false, noEvents},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alignas(CTestDialog) static unsigned char storage[sizeof(CTestDialog)];
        auto* pFirst = new (storage) CTestDialog(c.pfnMakeEvent);
        ASSERT_TRUE(pFirst->Create());
        HWND hFirst = pFirst->m_hWnd;
        pFirst->SetAlpha(255);
        CFollowedFade fade(c.bHeld);
        ASSERT_TRUE(pFirst->BeginFade(&CFollowedFade::ThreadProc));
        if (!c.bHeld) {
            // The first step served, the second one's paint sent and waiting.
            ASSERT_TRUE(PumpUntil([&] { return !pFirst->FadeAlphas().empty(); }));
            ASSERT_EQ(::MsgWaitForMultipleObjects(0, nullptr, FALSE, UiTest::kHangGuardMs, QS_SENDMESSAGE),
                      WAIT_OBJECT_0);
        }
        if (c.bWindowFirst) pFirst->DestroyWindow();
        // Nothing on this thread serves sent messages before the destructor
        // does: the fade gets on only if the destructor waits for it.
        pFirst->~CTestDialog();
        EXPECT_TRUE(fade.Passed()) << "the destructor returned before its fade had started";

        auto* pSecond = new (storage) CTestDialog();
        pSecond->SetAlpha(255);
        ASSERT_TRUE(pSecond->Create());
        EXPECT_TRUE(fade.WaitForEnd());
        if (!c.bWindowFirst) ::DestroyWindow(hFirst);
        EXPECT_TRUE(pSecond->FadeAlphas().empty());
        EXPECT_EQ(pSecond->Alpha(), 255);
        pSecond->DestroyWindow();
        pSecond->~CTestDialog();
    }
}

// --- window behaviour ------------------------------------------------------------

TEST_F(LayeredDialogTest, InitialisationSizesTheDialogAndMakesItsCompanion) {
    RECT rc{};
    ::GetWindowRect(*m_dlg, &rc);
    EXPECT_EQ(rc.right - rc.left, UiTest::kPictureWidth);
    EXPECT_EQ(rc.bottom - rc.top, UiTest::kPictureHeight);
    EXPECT_NE(m_dlg->GetExStyle() & WS_EX_LAYERED, 0u);
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(::GetLayeredWindowAttributes(*m_dlg, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 5);
    EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));

    HWND hFake = m_dlg->FakeWnd();
    ASSERT_TRUE(::IsWindow(hFake));
    wchar_t szClass[64] = {};
    ::GetClassNameW(hFake, szClass, 64);
    EXPECT_STREQ(szClass, L"TranFakeWnd");
    const auto exStyle = static_cast<DWORD>(::GetWindowLongPtrW(hFake, GWL_EXSTYLE));
    EXPECT_EQ(exStyle & (WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT),
              static_cast<DWORD>(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT));
    EXPECT_NE(::GetWindowLongPtrW(hFake, GWL_STYLE) & WS_VISIBLE, 0);
    EXPECT_EQ(::GetWindow(hFake, GW_OWNER), m_dlg->m_hWnd);

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    ASSERT_TRUE(::GetClassInfoExW(::GetModuleHandleW(nullptr), L"TranFakeWnd", &wc));
    EXPECT_EQ(wc.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(wc.lpfnWndProc, &::DefWindowProcW);
    EXPECT_EQ(wc.cbClsExtra, 0);
    EXPECT_EQ(wc.cbWndExtra, 0);
    EXPECT_EQ(wc.hCursor, ::LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(wc.hbrBackground, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
}

TEST_F(LayeredDialogTest, OnlyActivationOtherThanByAClickRecomposes) {
    struct Case {
        const char* what;
        WORD state;
        bool recomposes;
    };
    const Case cases[] = {
        {"WA_ACTIVE", WA_ACTIVE, true},
        {"WA_CLICKACTIVE", WA_CLICKACTIVE, false},
        {"WA_INACTIVE", WA_INACTIVE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_dlg->UpdateWindow();
        m_dlg->m_compositions.clear();
        m_dlg->SendMessage(WM_ACTIVATE, MAKEWPARAM(c.state, 0), 0);
        EXPECT_EQ(::GetUpdateRect(*m_dlg, nullptr, FALSE) != FALSE, c.recomposes);
        m_dlg->UpdateWindow();
        EXPECT_EQ(m_dlg->m_compositions.size(), c.recomposes ? 1u : 0u);
    }
}

TEST_F(LayeredDialogTest, CompanionFollowsMovesAndSizes) {
    HWND hFake = m_dlg->FakeWnd();
    RECT rc{};
    // Read at once: the next composition gives the companion the picture's size.
    m_dlg->MoveWindow(123, 77, UiTest::kPictureWidth, UiTest::kPictureHeight);
    ::GetWindowRect(hFake, &rc);
    EXPECT_EQ(rc.left, 123);
    EXPECT_EQ(rc.top, 77);

    m_dlg->SetWindowPos(nullptr, 0, 0, 150, 90, SWP_NOMOVE | SWP_NOZORDER);
    ::GetWindowRect(hFake, &rc);
    EXPECT_EQ(rc.left, 123);
    EXPECT_EQ(rc.right - rc.left, 150);
    EXPECT_EQ(rc.bottom - rc.top, 90);

    // Hiding and showing the dialog takes the companion along.
    m_dlg->ShowWindow(SW_HIDE);
    EXPECT_FALSE(::IsWindowVisible(hFake));
    m_dlg->ShowWindow(SW_SHOW);
    EXPECT_TRUE(::IsWindowVisible(hFake));
}

TEST_F(LayeredDialogTest, DestroyTakesTheCompanionAndItsClassAndLaterCompositionsReturnAtOnce) {
    HWND hFake = m_dlg->FakeWnd();
    m_dlg->DestroyWindow();
    EXPECT_FALSE(::IsWindow(hFake));
    EXPECT_EQ(m_dlg->FakeWnd(), nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    EXPECT_FALSE(::GetClassInfoExW(::GetModuleHandleW(nullptr), L"TranFakeWnd", &wc));
    m_dlg->m_compositions.clear();
    m_dlg->RenderLayered();
    EXPECT_TRUE(m_dlg->m_compositions.empty());
}

TEST_F(LayeredDialogTest, DragShowsAnOutlineAndGivesTheUsersSettingBack) {
    BOOL original = FALSE;
    ::SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &original, 0);
    for (BOOL users : {TRUE, FALSE}) {
        SCOPED_TRACE(users);
        ::SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, static_cast<UINT>(users), nullptr, 0);
        int inMoveLoop = -1;
        m_dlg->m_onMessage = [&](UINT message, WPARAM, LPARAM) {
            if (message == WM_ENTERSIZEMOVE) {
                BOOL now = -1;
                ::SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &now, 0);
                inMoveLoop = now;
            }
        };
        // The release is queued first: the move loop ends when it reads it.
        m_dlg->PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        m_dlg->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        m_dlg->m_onMessage = nullptr;
        EXPECT_EQ(inMoveLoop, FALSE) << "an outline while dragging";
        BOOL after = -1;
        ::SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &after, 0);
        EXPECT_EQ(after, users);
    }
    ::SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, static_cast<UINT>(original), nullptr, 0);
}

}  // namespace
