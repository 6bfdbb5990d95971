// GDI hygiene: thousands of compositions of a dialog with skinned children,
// with picture replacements, bar sweeps and hover redraws between them, must
// give back every handle they take, counted as free handle slots.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "AppPath.h"
#include "support/GdiMeter.h"
#include "BmpProgressCtrl.h"
#include "MyButton.h"
#include "MyStatic.h"
#include "support/SkinFaults.h"
#include "UiTestSupport.h"

namespace {

using UiTest::CTestDialog;

std::wstring AppPath(const wchar_t* pszName) {
    wchar_t szPath[kAppPathLength];
    return MakeAppPath(pszName, szPath);
}

// What the platform makes on first use and keeps (GDI+'s and the window
// manager's caches on Windows too) costs a few slots once, in whichever run
// first needs it; a leak costs slots in proportion to the rounds. So the check
// runs the workload twice, the second run twice as long, and bounds what the
// second run loses by a handful. Each test sizes its runs so that a leak of
// one handle per hundred compositions loses well over that handful there.
constexpr int kOneTimeSlots = 3;

struct GdiGrowth {
    int nFree = 0;    // free slots before the first run
    int nFirst = 0;   // slots lost over the first run
    int nSecond = 0;  // slots lost over the second, twice as long
};

// run(n) does n rounds of the workload, which has been warmed up already.
GdiGrowth MeasureGrowth(int nRounds, const std::function<void(int)>& run) {
    GdiGrowth growth;
    growth.nFree = FreeGdiSlots();
    run(nRounds);
    const int nBetween = FreeGdiSlots();
    run(2 * nRounds);
    growth.nFirst = growth.nFree - nBetween;
    growth.nSecond = nBetween - FreeGdiSlots();
    return growth;
}

void ExpectNoLeak(const GdiGrowth& growth, int nRounds, const char* pszRound) {
    EXPECT_GT(growth.nFree, 1000) << "the meter found hardly any free slots";
    EXPECT_LE(growth.nSecond, kOneTimeSlots)
        << "handles leaked: " << growth.nFirst << " slots lost over " << nRounds << " " << pszRound << ", then "
        << growth.nSecond << " over " << 2 * nRounds;
}

TEST(GdiHygiene, ThousandsOfCompositionsWithChildrenLeakNoHandle) {
    CTestDialog::SetFadeInStarted(TRUE);
    CTestDialog dlg(AppPath(L"img\\Animation\\Backup\\a-1.png"));
    ASSERT_TRUE(dlg.Create());
    dlg.SetAlpha(255);

    // Seven visible children, as many as the progress dialogs carry.
    struct Skin {
        UINT id;
        const wchar_t* stem;
        RECT place;  // x, y, width, height
    };
    const Skin skins[] = {
        {IDC_UI_BUTTON_A, L"cancel", {225, 15, 15, 15}},
        {IDC_UI_BUTTON_B, L"hide", {245, 15, 15, 15}},
        {IDC_UI_BUTTON_C, L"close", {104, 136, 70, 28}},
    };
    CMyButton buttons[3];
    for (int i = 0; i < 3; ++i) {
        const std::wstring stem = std::wstring(L"img\\Animation\\") + skins[i].stem;
        ASSERT_TRUE(buttons[i].SubclassDlgItem(skins[i].id, &dlg));
        buttons[i].InitButton(&dlg);
        ASSERT_TRUE(buttons[i].LoadBitmaps((stem + L"_nomal.bmp").c_str(), (stem + L"_hover.bmp").c_str(),
                                           (stem + L"_press.bmp").c_str()));
        const RECT& r = skins[i].place;
        buttons[i].MoveWindow(r.left, r.top, r.right, r.bottom);
    }
    CBmpProgressCtrl bar;
    ASSERT_TRUE(bar.SubclassDlgItem(IDC_UI_PROGRESS, &dlg));
    bar.MoveWindow(22, 72, 197, 14);
    ASSERT_TRUE(bar.LoadBitmaps());
    CMyStatic label;
    ASSERT_TRUE(label.SubclassDlgItem(IDC_UI_LABEL, &dlg));
    label.m_bFrame = 1;
    label.m_pFont = dlg.GetFont();
    label.MoveWindow(20, 100, 120, 30);
    ::MoveWindow(dlg.GetDlgItem(IDC_UI_PLAIN_LABEL), 150, 100, 60, 16, TRUE);
    HWND hEdit = dlg.GetDlgItem(IDC_UI_EDIT);
    ::MoveWindow(hEdit, 20, 140, 70, 20, TRUE);
    ::SetFocus(hEdit);  // the caret line too

    const std::wstring frames[] = {AppPath(L"img\\Animation\\Backup\\a-2.png"),
                                   AppPath(L"img\\Animation\\Backup\\a-3.png"),
                                   AppPath(L"img\\Animation\\Backup\\missing.png")};
    // Every round composes and pushes; every tenth also replaces the picture,
    // moves the bar and redraws a button entered and left.
    auto round = [&](int i) {
        if (i % 10 == 0) {
            dlg.LoadFrameImage(frames[(i / 10) % 3].c_str());
            bar.SetBarPos((i / 10) % 101);
            ::SendMessageW(buttons[i % 3], WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
            ::SendMessageW(buttons[i % 3], WM_MOUSEMOVE, 0, MAKELPARAM(200, 200));
        }
        dlg.RenderLayered();
        UiTest::PumpUntil([] { return true; }, 0);
    };
    // Each run ends as it began, with no current picture: a picture holds
    // handles of its own while it is there.
    int nNext = 0;
    auto run = [&](int n) {
        for (const int nEnd = nNext + n; nNext < nEnd;) round(nNext++);
        dlg.ReplaceFrameImage(nullptr);
    };
    // The first rounds fill most caches that live as long as the process.
    run(30);
    // A leak of one handle per hundred compositions loses 12 slots in the
    // second run.
    const int nRounds = 600;
    ExpectNoLeak(MeasureGrowth(nRounds, run), nRounds, "compositions");
    dlg.DestroyWindow();
}

// Damaged skin files give back what their loading took: a face, both bar
// strips and the current picture are loaded from each damaged file, again
// and again, with a composition after every load.
TEST(GdiHygiene, DamagedSkinFilesLeakNoHandle) {
    CTestDialog::SetFadeInStarted(TRUE);
    CTestDialog dlg(AppPath(L"img\\Animation\\Backup\\a-1.png"));
    ASSERT_TRUE(dlg.Create());
    dlg.SetAlpha(255);
    CMyButton button;
    ASSERT_TRUE(button.SubclassDlgItem(IDC_UI_BUTTON_A, &dlg));
    button.InitButton(&dlg);
    CBmpProgressCtrl bar;
    ASSERT_TRUE(bar.SubclassDlgItem(IDC_UI_PROGRESS, &dlg));

    // The bar reads its strips by fixed names from the program's folder,
    // which is this test's own: the damaged ones stand in for them while the
    // test runs, the good ones before and after. The good bytes come from
    // the skin beside the other tests, which is only read.
    const wchar_t* const stripNames[] = {L"img\\Animation\\bar-nomal.bmp", L"img\\Animation\\bar-run.bmp"};
    std::wstring strips[2];
    std::string goodStrips[2];
    for (int i = 0; i < 2; ++i) {
        strips[i] = AppPath(stripNames[i]);
        goodStrips[i] = SkinFaults::ReadBytes(UiTest::ProgramFolder() + L"..\\" + stripNames[i]);
        ASSERT_FALSE(goodStrips[i].empty());
    }
    auto restoreStrips = [&] {
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(SkinFaults::WriteBytes(strips[i], goodStrips[i]));
    };
    restoreStrips();
    const std::string& goodBmp = goodStrips[0];
    const std::string goodPng = SkinFaults::ReadBytes(AppPath(L"img\\Animation\\Backup\\a-2.png"));
    ASSERT_FALSE(goodPng.empty());
    const std::wstring face = UiTest::FixtureName(L"damaged.bmp");
    const std::wstring picture = UiTest::FixturePath(L"damaged.png");

    auto pass = [&](int nRounds) {
        // The huge pictures take the same paths as the others, at a cost of
        // gigabytes: the end-to-end table has them.
        for (const SkinFaults::Variant& variant : SkinFaults::BmpVariants()) {
            if (variant.bHuge) continue;
            const std::string bytes = variant.make(goodBmp);
            ASSERT_TRUE(SkinFaults::WriteBytes(AppPath(face.c_str()), bytes));
            for (const std::wstring& strip : strips) ASSERT_TRUE(SkinFaults::WriteBytes(strip, bytes));
            for (int i = 0; i < nRounds; ++i) {
                button.LoadBitmaps(face.c_str(), face.c_str(), face.c_str());
                button.MoveWindow(10, 10, 20, 20);
                bar.MoveWindow(22, 72, 197, 14);
                bar.LoadBitmaps();
                bar.m_nMax = 100;
                bar.SetBarPos(i * 7 % 101);
                dlg.RenderLayered();
            }
        }
        restoreStrips();
        for (const SkinFaults::Variant& variant : SkinFaults::PngVariants()) {
            if (variant.bHuge) continue;
            ASSERT_TRUE(SkinFaults::WriteBytes(picture, variant.make(goodPng)));
            for (int i = 0; i < nRounds; ++i) {
                dlg.LoadFrameImage(picture.c_str());
                dlg.RenderLayered();
            }
            // GDI+ keeps a picture's file open while the picture lives.
            dlg.ReplaceFrameImage(nullptr);
        }
        UiTest::PumpUntil([] { return true; }, 0);
    };
    // The first pass fills most caches that live as long as the process.
    pass(1);
    // A round composes once for each of the 15 damaged files: a leak of one
    // handle per hundred compositions loses 5 slots in the second run.
    const int nRounds = 17;
    ExpectNoLeak(MeasureGrowth(nRounds, pass), nRounds, "rounds of the damaged files");
    dlg.DestroyWindow();
}

}  // namespace
