// QuillonAnimations against what real machines hand it: damaged skin files, a
// program folder deep in a long path, odd texts from the strings library, and
// starts racing each other. Every row must end calmly: no crash, no hang, the
// completion view reached and the program ended on close.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/JobRun.h"
#include "support/SkinFaults.h"

namespace {

using namespace AnimationE2E;
using Sim::Job;

SIZE SizeOf(HWND hWnd) {
    RECT rc{};
    ::GetWindowRect(hWnd, &rc);
    return {rc.right - rc.left, rc.bottom - rc.top};
}

bool Placed(const CJobRun& run, UINT id, RECT place) {
    const Place p = run.PlaceOf(id);
    return p.x == place.left && p.y == place.top && p.cx == place.right && p.cy == place.bottom;
}

// The completion view is in place: badge, record link and close button.
bool CompletionShows(const CJobRun& run) {
    const ControlIds& id = run.ids();
    return Placed(run, id.okBadge, {55, 55, 170, 65}) && Placed(run, id.recordLink, {104, 120, 70, 16}) &&
           Placed(run, id.close, {104, 136, 70, 28});
}

// The most private memory the process has committed so far.
size_t PeakPrivateBytes(HANDLE hProcess) {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (!::GetProcessMemoryInfo(hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters)) {
        return 0;
    }
    return counters.PeakPagefileUsage;
}

// What one backup run showed, from start to close.
struct Seen {
    SIZE dialog{-1, -1};
    SIZE bar{-1, -1};
    bool bAnimated = false;   // frames went on past the fifth
    bool bCompleted = false;  // the completion view came
    bool bEnded = false;      // the program ended on the close click
    std::optional<DWORD> exitCode;
    std::vector<uint32_t> endResults;
    size_t peakPrivate = 0;
    // Whether the bar's empty strip loaded: a picture far too large for the
    // process's address space or the machine's memory does not.
    std::optional<bool> barStripLoaded;
    // The longest of the dialog's draws that the test asks for, in the
    // progress view and in the completion view: how long the dialog stops
    // answering each time it composes its picture.
    DWORD slowestDrawMs = 0;
};

// Draws the dialog's picture three times, as when windows that covered it go
// away, each time at once: the longest draw. A first draw, not timed, is the
// view's first if the dialog has not drawn it yet (a sent message comes
// before the dialog's own paint), and shrinks a huge face once.
DWORD TimeDraws(const CJobRun& run, DWORD timeoutMs) {
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(run.Dialog(), WM_PAINT, 0, 0, SMTO_NORMAL, timeoutMs, &result);
    DWORD slowest = 0;
    for (int i = 0; i < 3; ++i) {
        const DWORD start = ::GetTickCount();
        ::SendMessageTimeoutW(run.Dialog(), WM_PAINT, 0, 0, SMTO_NORMAL, timeoutMs, &result);
        slowest = std::max<DWORD>(slowest, ::GetTickCount() - start);
    }
    return slowest;
}

// Plays one backup of the program: starts it, moves the bar, lets the
// animation pass the fifth frame, completes it by message and closes it,
// drawing each view again on the way (unless bTimeDraws is false).
Seen PlayBackup(const std::wstring& program, DWORD stepTimeoutMs, bool bTimeDraws = true) {
    Seen seen;
    // The pointer away from the dialog, which is centred where the display's
    // pointer starts: a badge that appears under it turns to its hover face,
    // a face of its own whose first draw could fall among the timed ones.
    ::SetCursorPos(0, 0);
    CJobRun run(Job::Backup);
    if (!run.Start(program, stepTimeoutMs)) {
        seen.exitCode = run.Process().ExitCode();
        return seen;
    }
    seen.dialog = SizeOf(run.Dialog());
    const Place bar = run.PlaceOf(run.ids().progress);
    seen.bar = {bar.cx, bar.cy};

    run.SendProgress(60, 0, stepTimeoutMs);
    seen.bAnimated = Sim::WaitUntil([&] { return run.CountPicture("a-6.png") > 0; }, stepTimeoutMs);
    if (bTimeDraws) seen.slowestDrawMs = TimeDraws(run, stepTimeoutMs);
    run.SendProgress(100, 0, stepTimeoutMs);
    seen.bCompleted = Sim::WaitUntil([&] { return CompletionShows(run); }, stepTimeoutMs);
    if (bTimeDraws) seen.slowestDrawMs = std::max(seen.slowestDrawMs, TimeDraws(run, stepTimeoutMs));
    seen.peakPrivate = PeakPrivateBytes(run.Process().Handle());

    seen.bEnded = run.CloseAndWait(stepTimeoutMs);
    seen.exitCode = run.Process().ExitCode();
    seen.endResults = run.EndResults();
    for (const RecordedCall& c : run.CallsTo("user32.LoadImageW")) {
        if (c.Text(1).find("\\bar-nomal.bmp") != std::string::npos && c.Result32()) seen.barStripLoaded = *c.Result32() != 0;
    }
    return seen;
}

class AnimationFaults : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(UseStateFileOfSuite(L"faults"));
        EnableRecording(L"gdiplus.GdipLoadImageFromFile;user32.EndDialog;user32.LoadImageW;user32.FindWindowW");
    }
    static void TearDownTestSuite() { DisableRecording(); }

    void SetUp() override { ASSERT_TRUE(Sim::Reset()); }
};

// --- damaged skin files ---------------------------------------------------------

// The table of damaged pictures of one kind, each row played in a backup of
// its own. Each row damages every picture of its kind at once: for the PNG
// pictures frame 1 (the background too), a later frame and the completion
// picture; for the BMP pictures a button face, a badge and both bar strips.
void PlayDamagedSkins(bool bPng) {
    const std::vector<std::wstring> files =
        bPng ? std::vector<std::wstring>{L"img\\Animation\\Backup\\a-1.png", L"img\\Animation\\Backup\\a-4.png",
                                         L"img\\Animation\\Backup\\backup_completed.png"}
             : std::vector<std::wstring>{L"img\\Animation\\cancel_nomal.bmp", L"img\\Animation\\bar-run.bmp",
                                         L"img\\Animation\\message_ok.bmp", L"img\\Animation\\bar-nomal.bmp"};
    constexpr size_t kEmptyStrip = 3;
    CProgramFolder folder(bPng ? L"skin-png" : L"skin-bmp");
    ASSERT_TRUE(folder.Ready());
    const Seen good = PlayBackup(folder.Program(), Sim::kHangGuardMs);
    ASSERT_TRUE(good.bCompleted && good.bEnded)
        << "the good skin's backup did not play through; the program "
        << (good.exitCode ? "ended with " + std::to_string(*good.exitCode) : std::string("still runs"));

    size_t largestPeak = 0;
    std::string largestRow;
    std::vector<std::string> goodBytes;
    for (const std::wstring& file : files) {
        goodBytes.push_back(SkinFaults::ReadBytes(folder.Path() + L"\\" + file));
        ASSERT_FALSE(goodBytes.back().empty());
    }
    for (const SkinFaults::Variant& variant : bPng ? SkinFaults::PngVariants() : SkinFaults::BmpVariants()) {
        // A huge picture is tried in one place at a time, where it shows:
        // the completion picture; a button face, the badge and the bar's
        // empty strip, which the bar takes the size of.
        std::vector<std::vector<size_t>> placings = {{}};
        for (size_t i = 0; i < files.size(); ++i) placings[0].push_back(i);
        if (variant.bHuge) {
            placings = bPng ? std::vector<std::vector<size_t>>{{2}} : std::vector<std::vector<size_t>>{{0}, {2}, {3}};
        }
        for (const std::vector<size_t>& damaged : placings) {
            std::string row = std::string(bPng ? "PNG " : "BMP ") + variant.name;
            if (variant.bHuge) {
                const std::wstring& file = files[damaged[0]];
                row += " " + std::string(file.begin() + static_cast<long>(file.rfind(L'\\')) + 1, file.end());
            }
            SCOPED_TRACE(row);
            ASSERT_TRUE(Sim::Reset());
            for (size_t i : damaged) {
                ASSERT_TRUE(SkinFaults::WriteBytes(folder.Path() + L"\\" + files[i], variant.make(goodBytes[i])));
            }
            const DWORD started = ::GetTickCount();
            const Seen seen = PlayBackup(folder.Program(), variant.bHuge ? 4 * Sim::kHangGuardMs : Sim::kHangGuardMs,
                                         !(bPng && variant.bHuge));
            const DWORD tookMs = ::GetTickCount() - started;
            for (size_t i = 0; i < files.size(); ++i) {
                ASSERT_TRUE(SkinFaults::WriteBytes(folder.Path() + L"\\" + files[i], goodBytes[i]));
            }

            EXPECT_TRUE(seen.bAnimated);
            EXPECT_TRUE(seen.bCompleted);
            EXPECT_TRUE(seen.bEnded);
            EXPECT_EQ(seen.exitCode, std::optional<DWORD>(0));
            EXPECT_EQ(seen.endResults, std::vector<uint32_t>{1});
            // The dialog keeps answering: once a view has been drawn, a draw
            // costs about what it costs with the good skin. A huge button
            // face or badge is shrunk to its button once, at that first
            // draw; drawn from all of it, every draw would take seconds and
            // the frames would stop. (A huge completion picture is decoded
            // and drawn whole, seconds each time: left as it is, and not
            // drawn again here.)
            if (!(bPng && variant.bHuge)) {
                EXPECT_LE(seen.slowestDrawMs, 10 * good.slowestDrawMs + 1000) << "the good skin's: " << good.slowestDrawMs;
            }
            // What takes a picture's size: the dialog takes the first frame's
            // (nothing when it cannot be read), the bar its empty strip's
            // (its own when it cannot be loaded). Whether a huge strip loads
            // depends on the process's width and the machine's memory: a
            // 32-bit process cannot hold 20000 x 20000 pixels.
            const bool bStripDamaged = !bPng && std::find(damaged.begin(), damaged.end(), kEmptyStrip) != damaged.end();
            const SIZE picture = variant.cx == SkinFaults::kGoodSize ? good.bar : SIZE{variant.cx, variant.cy};
            const SIZE dialog = bPng && !variant.bHuge ? picture : good.dialog;
            ASSERT_TRUE(seen.barStripLoaded.has_value());
            if (bStripDamaged && variant.cx == 0) {
                EXPECT_FALSE(*seen.barStripLoaded);
            }
            const SIZE bar = bStripDamaged && *seen.barStripLoaded ? picture : good.bar;
            EXPECT_EQ(seen.dialog.cx, dialog.cx);
            EXPECT_EQ(seen.dialog.cy, dialog.cy);
            EXPECT_EQ(seen.bar.cx, bar.cx);
            EXPECT_EQ(seen.bar.cy, bar.cy);
            std::printf("  %-38s %6lu ms, peak private %5zu MB, slowest draw %5lu ms%s\n", row.c_str(),
                        static_cast<unsigned long>(tookMs), seen.peakPrivate >> 20,
                        static_cast<unsigned long>(seen.slowestDrawMs),
                        *seen.barStripLoaded ? "" : ", empty strip not loaded");
            if (seen.peakPrivate > largestPeak) {
                largestPeak = seen.peakPrivate;
                largestRow = row;
            }
        }
    }
    ::testing::Test::RecordProperty("PeakPrivateMB", static_cast<int>(largestPeak >> 20));
    std::printf("largest row: %s, peak private %zu MB (a good skin: %zu MB, slowest draw %lu ms)\n",
                largestRow.c_str(), largestPeak >> 20, good.peakPrivate >> 20,
                static_cast<unsigned long>(good.slowestDrawMs));
}

TEST_F(AnimationFaults, DamagedPngPicturesAreLeftOutAndTheJobEndsCalmly) { PlayDamagedSkins(true); }

TEST_F(AnimationFaults, DamagedBmpPicturesAreLeftOutAndTheJobEndsCalmly) { PlayDamagedSkins(false); }

// The skin folder missing entirely: every picture is missing, the dialog is
// invisible, and the job still ends on close.
TEST_F(AnimationFaults, WithoutItsSkinFolderTheInvisibleDialogStillEnds) {
    CProgramFolder bare(L"skinless");
    ASSERT_TRUE(bare.Ready() && bare.Remove(L"img"));
    const Seen seen = PlayBackup(bare.Program(), Sim::kHangGuardMs);
    EXPECT_TRUE(seen.bAnimated);
    EXPECT_TRUE(seen.bCompleted);
    EXPECT_TRUE(seen.bEnded);
    EXPECT_EQ(seen.exitCode, std::optional<DWORD>(0));
    EXPECT_EQ(seen.endResults, std::vector<uint32_t>{1});
    EXPECT_EQ(seen.dialog.cx, 0);
    EXPECT_EQ(seen.dialog.cy, 0);
    // The bar keeps the size the dialog gives it.
    EXPECT_EQ(seen.bar.cx, 197);
    EXPECT_EQ(seen.bar.cy, 14);
}

// --- workers that do not come back -----------------------------------------------

// The dialog does not wait for a worker that is inside the engine, or in a
// picture load, when it ends: the program hands the screen back about 100 ms
// after the dialog closes, as always, and ends, whether the worker ever
// returns or not. A worker that comes back while the program still runs
// finds the dialog gone and touches nothing of it.
TEST_F(AnimationFaults, AWorkerThatDoesNotComeBackKeepsNothingWaiting) {
    enum class Slow { Nothing, Frame2, CompletionPicture };
    struct Row {
        const char* what;
        Job job;
        uint8_t hangs;  // the engine's calls that hang
        Standin::HangRelease release;
        int32_t percent;  // what ordinal 8 answers to the signal
        Slow slow;        // a picture that takes seconds to load
        bool bComplete;   // completed by message and closed, or cancelled
    };
    constexpr Standin::HangRelease kNever = Standin::kReleaseByScript;
    const Row rows[] = {
        {"ordinal 8 never returns; completed and closed", Job::Backup, Standin::kHangProgress, kNever, 40,
         Slow::Nothing, true},
        {"ordinal 9 never returns; cancelled", Job::Restore, Standin::kHangFailed, kNever, 100, Slow::Nothing, false},
        {"ordinal 8 returns once the dialog is gone; completed and closed", Job::Backup, Standin::kHangProgress,
         Standin::kReleaseWhenDialogGone, 40, Slow::Nothing, true},
        {"frame 2 takes seconds to load; cancelled", Job::Backup, 0, kNever, 0, Slow::Frame2, false},
        {"the completion picture takes seconds to load; cancelled", Job::Backup, 0, kNever, 100,
         Slow::CompletionPicture, false},
    };
    // Seconds to decode in either width: a 32-bit process gives up on a
    // picture of 20000 x 20000 at once, for want of address space.
    const uint32_t nSlowSide = sizeof(void*) == 8 ? 20000 : 9000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(Sim::Reset());
        CProgramFolder folder(L"away");
        ASSERT_TRUE(folder.Ready());
        const wchar_t* const slowFiles[] = {nullptr, L"\\img\\Animation\\Backup\\a-2.png",
                                            L"\\img\\Animation\\Backup\\backup_completed.png"};
        const wchar_t* pszSlow = slowFiles[static_cast<int>(row.slow)];
        if (pszSlow != nullptr) {
            ASSERT_TRUE(SkinFaults::WriteBytes(folder.Path() + pszSlow, SkinFaults::GreyPng(nSlowSide, nSlowSide)));
        }
        Sim::SetHangs(row.hangs, row.release);

        CJobRun run(row.job);
        ASSERT_TRUE(run.Start(folder.Program()));
        if (row.slow == Slow::CompletionPicture || row.hangs != 0) {
            ASSERT_TRUE(Sim::SignalProgress(row.job, row.percent));
        }

        // The worker goes away: into the engine, or into the load.
        std::optional<RecordedCall> load;
        if (pszSlow != nullptr) {
            const std::wstring wide = std::wstring(pszSlow).substr(std::wstring(pszSlow).rfind(L'\\'));
            const std::string name(wide.begin(), wide.end());
            ASSERT_TRUE(Sim::WaitUntil(
                [&] {
                    for (const RecordedCall& c : run.CallsTo("gdiplus.GdipLoadImageFromFile")) {
                        if (c.Text(0).find(name) != std::string::npos) load = c;
                    }
                    return load.has_value();
                },
                Sim::kHangGuardMs));
        } else {
            const int32_t entry = row.hangs == Standin::kHangProgress ? 8 : 9;
            ASSERT_TRUE(Sim::WaitUntil(
                [&] {
                    const std::vector<Sim::Call> calls = CallsOf(run.Id());
                    return std::any_of(calls.begin(), calls.end(),
                                       [&](const Sim::Call& c) { return c.Is(Standin::Library::Kestrel32, entry); });
                },
                Sim::kHangGuardMs));
        }

        bool bLoadGoesOn = false;
        double confirmMs = 0;  // when the test answered the cancel question
        if (row.bComplete) {
            ASSERT_TRUE(run.SendProgress(100, 0).has_value());
            ASSERT_TRUE(Sim::WaitUntil([&] { return CompletionShows(run); }, Sim::kHangGuardMs));
            run.Click(run.ids().close);
        } else {
            run.Key(run.Dialog(), VK_ESCAPE);
            std::optional<Sim::MessageBoxInfo> box = WaitForMessageBox(run.Process());
            ASSERT_TRUE(box.has_value());
            // A 32-bit process may give up on the large picture at once:
            // then there is no load to leave behind.
            for (const RecordedCall& c : run.CallsTo("gdiplus.GdipLoadImageFromFile")) {
                if (load && c.sequence == load->sequence) bLoadGoesOn = !c.retval.has_value();
            }
            confirmMs = E2E::NowMs();
            ASSERT_TRUE(Sim::PressButton(*box, IDYES));
        }
        ASSERT_TRUE(run.WaitForExit(Sim::kHangGuardMs));
        EXPECT_EQ(run.Process().ExitCode(), std::optional<DWORD>(0));
        EXPECT_FALSE(MutexExists());

        // The hand-back (the lookup of the main window) comes no sooner than
        // 100 ms after the dialog ended, and not much later: a wait for a
        // worker that is away would show here.
        std::optional<double> endMs, handBackMs;
        for (const RecordedCall& c : run.CallsTo("user32.EndDialog")) endMs = c.ms;
        for (const RecordedCall& c : run.CallsTo("user32.FindWindowW")) {
            if (c.Text(1) == "Kestrel") handBackMs = c.ms;
        }
        ASSERT_TRUE(endMs && handBackMs);
        EXPECT_GE(*handBackMs - *endMs, 100.0);
        EXPECT_LT(*handBackMs - *endMs, 1000.0) << "the program waited after its dialog ended";
        std::printf("  %-64s hand-back %4.0f ms after the end\n", row.what, *handBackMs - *endMs);
        if (row.release == Standin::kReleaseWhenDialogGone) {
            // The stand-in logs the return from inside the program.
            const std::vector<Sim::Call> calls = CallsOf(run.Id());
            EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const Sim::Call& c) {
                return c.Returned(Standin::Library::Kestrel32, 8);
            })) << "the engine's call did not come back while the program ran";
        }
        if (pszSlow != nullptr) {
            if (bLoadGoesOn) {
                // The program did not wait for the load: it ended before the
                // load came back, or the load came back on its own before the
                // cancel was answered (a 32-bit process decodes its smaller
                // picture in a fraction of a second), or, still loading when
                // the cancel was answered, the program handed back promptly
                // all the same, where waiting would have taken the rest of a
                // load of seconds.
                for (const RecordedCall& c : run.CallsTo("gdiplus.GdipLoadImageFromFile")) {
                    if (c.sequence != load->sequence || !c.returnMs) continue;
                    if (*c.returnMs < confirmMs) {
                        std::printf("  the load came back before the cancel was answered: nothing to wait for\n");
                    } else {
                        EXPECT_LT(*handBackMs - confirmMs, 1000.0)
                            << "the program waited for the load: it came back " << *c.returnMs - confirmMs
                            << " ms after the cancel was answered";
                    }
                }
            } else {
                std::printf("  the large picture was given up before the cancel: nothing was left behind\n");
            }
        }
    }
}

// --- odd places and texts --------------------------------------------------------

// Esc, the cancel question, and Yes: the dialog ends with 2.
void CancelWithEsc(Sim::CProcess& process, HWND hDialog, const std::wstring& question) {
    PostKey(hDialog, VK_ESCAPE);
    std::optional<Sim::MessageBoxInfo> box = WaitForMessageBox(process);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, question);
    ASSERT_TRUE(Sim::PressButton(*box, IDYES));
    EXPECT_TRUE(process.WaitForExit(kExitTimeoutMs));
    EXPECT_EQ(process.ExitCode(), std::optional<DWORD>(0));
}

TEST_F(AnimationFaults, FromAFolderTooDeepForItsPathsTheInvisibleDialogStillEnds) {
    // The deepest folder from which the program still starts (its own path
    // must fit in 260 characters): no skin path fits, so nothing loads and
    // the dialog has no size.
    constexpr size_t kFolder = 259 - 1 - (sizeof kProgram / sizeof kProgram[0] - 1);
    wchar_t temp[MAX_PATH];
    const size_t nTemp = ::GetTempPathW(MAX_PATH, temp);
    const size_t nName = kFolder - nTemp - wcslen(L"kestrel-e2e-");
    CProgramFolder folder(L"deep-" + std::wstring(nName - 5, L'x'));
    ASSERT_EQ(folder.Path().size(), kFolder);
    ASSERT_TRUE(folder.Ready());
    const std::wstring question = TextEntry(CurrentTextTable(), 5);

    for (bool bComplete : {false, true}) {
        SCOPED_TRACE(bComplete ? "completion, then close" : "Esc and its question");
        ASSERT_TRUE(Sim::Reset());
        CJobRun run(Job::Backup);
        ASSERT_TRUE(run.Start(folder.Program()));
        EXPECT_EQ(SizeOf(run.Dialog()).cx, 0);
        EXPECT_EQ(SizeOf(run.Dialog()).cy, 0);
        if (!bComplete) {
            CancelWithEsc(run.Process(), run.Dialog(), question);
            continue;
        }
        ASSERT_TRUE(run.SendProgress(100, 0).has_value());
        ASSERT_TRUE(Sim::WaitUntil([&] { return CompletionShows(run); }, Sim::kHangGuardMs));
        EXPECT_TRUE(run.CloseAndWait());
        EXPECT_EQ(run.Process().ExitCode(), std::optional<DWORD>(0));
    }
}

TEST_F(AnimationFaults, OddTextsReachTheNoticeAndTheQuestionAsTheyAre) {
    const Standin::TextsMode modes[] = {Standin::kTextsNull, Standin::kTextsEmpty, Standin::kTextsLong};
    for (Standin::TextsMode mode : modes) {
        SCOPED_TRACE(::testing::Message() << "texts mode " << mode);
        ASSERT_TRUE(Sim::Reset());
        Sim::SetTexts(mode);
        const wchar_t** table = CurrentTextTable();
        ASSERT_NE(table, nullptr);

        CJobRun first(Job::Backup);
        ASSERT_TRUE(first.Start());

        Sim::CProcess second;
        ASSERT_TRUE(second.Start(kProgram, L"Restore"));
        std::optional<Sim::MessageBoxInfo> notice = WaitForMessageBox(second);
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->text, TextEntry(table, 3));
        // A null caption is the platform's own; the others are shown as given.
        if (mode != Standin::kTextsNull) {
            EXPECT_EQ(notice->caption, TextEntry(table, 1));
        }
        ASSERT_TRUE(Sim::PressButton(*notice, IDOK));
        EXPECT_TRUE(second.WaitForExit(kExitTimeoutMs));
        EXPECT_EQ(second.ExitCode(), std::optional<DWORD>(0));

        CancelWithEsc(first.Process(), first.Dialog(), TextEntry(table, 5));
    }
}

// --- racing starts --------------------------------------------------------------

TEST_F(AnimationFaults, TenStartsAtOnceGiveOneDialogAndNoticesThatAllEnd) {
    constexpr int kStarts = 10;
    std::vector<std::unique_ptr<Sim::CProcess>> programs;
    for (int i = 0; i < kStarts; ++i) {
        programs.push_back(std::make_unique<Sim::CProcess>());
        ASSERT_TRUE(programs.back()->Start(kProgram, L"Backup"));
    }
    // Each ends up with its dialog, its notice, or ended.
    auto settled = [&](const Sim::CProcess& p) {
        return !p.IsRunning() || ProgressWindowOf(p.Id(), Job::Backup) != nullptr ||
               Sim::FindMessageBox(p.Id()).has_value();
    };
    ASSERT_TRUE(Sim::WaitUntil(
        [&] { return std::all_of(programs.begin(), programs.end(), [&](const auto& p) { return settled(*p); }); },
        Sim::kHangGuardMs));

    Sim::CProcess* pOwner = nullptr;
    int nDialogs = 0;
    for (auto& p : programs) {
        if (ProgressWindowOf(p->Id(), Job::Backup) == nullptr) continue;
        ++nDialogs;
        pOwner = p.get();
    }
    ASSERT_EQ(nDialogs, 1);
    for (auto& p : programs) {
        if (p.get() == pOwner) continue;
        if (std::optional<Sim::MessageBoxInfo> notice = Sim::FindMessageBox(p->Id())) {
            EXPECT_EQ(notice->buttons.size(), 1u);
            Sim::PressButton(*notice, IDOK);
        }
        EXPECT_TRUE(p->WaitForExit(kExitTimeoutMs));
        EXPECT_EQ(p->ExitCode(), std::optional<DWORD>(0));
    }
    EXPECT_TRUE(MutexExists());
    CancelWithEsc(*pOwner, ProgressWindowOf(pOwner->Id(), Job::Backup), TextEntry(CurrentTextTable(), 5));
    EXPECT_FALSE(MutexExists());
}

}  // namespace
