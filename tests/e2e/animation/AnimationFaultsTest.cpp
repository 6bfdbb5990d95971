// QuillonAnimations against what real machines hand it: damaged skin files, a
// program folder deep in a long path, odd texts from the strings library, and
// starts racing each other. Every row must end calmly: no crash, no hang, the
// completion view reached and the program ended on close.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AnimationE2E.h"
#include "SkinFaults.h"

namespace {

using namespace AnimationE2E;
using Sim::Job;

// The backup dialog's controls.
constexpr UINT kIdClose = 1000;
constexpr UINT kIdCancel = 1001;
constexpr UINT kIdProgress = 1003;
constexpr UINT kIdRecordLink = 1008;
constexpr UINT kIdOkBadge = 1014;

SIZE SizeOf(HWND hWnd) {
    RECT rc{};
    ::GetWindowRect(hWnd, &rc);
    return {rc.right - rc.left, rc.bottom - rc.top};
}

RECT PlaceOf(HWND hDialog, UINT id) {
    RECT rc{};
    ::GetWindowRect(::GetDlgItem(hDialog, static_cast<int>(id)), &rc);
    ::MapWindowPoints(nullptr, hDialog, reinterpret_cast<POINT*>(&rc), 2);
    return {rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
}

bool Placed(HWND hDialog, UINT id, RECT place) {
    const RECT rc = PlaceOf(hDialog, id);
    return rc.left == place.left && rc.top == place.top && rc.right == place.right && rc.bottom == place.bottom;
}

// The completion view is in place: badge, record link and close button.
bool CompletionShows(HWND hDialog) {
    return Placed(hDialog, kIdOkBadge, {55, 55, 170, 65}) && Placed(hDialog, kIdRecordLink, {104, 120, 70, 16}) &&
           Placed(hDialog, kIdClose, {104, 136, 70, 28});
}

// A click as the mouse makes it.
void Click(HWND hDialog, UINT id) { PostClick(::GetDlgItem(hDialog, static_cast<int>(id))); }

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
    // The dialog's answers to WM_NULL, asked every 100 ms from its show to
    // its end: the longest, and how many times it stopped answering for
    // more than 2 s.
    DWORD longestAnswerMs = 0;
    int stalls = 0;
};

// Asks a window WM_NULL every 100 ms on a thread of its own while it lives:
// a dialog that stops answering shows here.
class CAnswerProbe {
public:
    static constexpr DWORD kSlowMs = 2000;

    explicit CAnswerProbe(HWND hWnd) : m_thread([this, hWnd] { Run(hWnd); }) {}
    ~CAnswerProbe() { Stop(); }
    void Stop() {
        m_bStop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    DWORD LongestMs() const { return m_nLongestMs; }
    // Runs of slow answers: one stall longer than a question's 5 s time-out
    // leaves several in a row.
    int Stalls() const { return m_nStalls; }

private:
    void Run(HWND hWnd) {
        bool bStalled = false;
        while (!m_bStop && ::IsWindow(hWnd)) {
            const DWORD start = ::GetTickCount();
            DWORD_PTR result = 0;
            ::SendMessageTimeoutW(hWnd, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
            const DWORD took = ::GetTickCount() - start;
            const bool bSlow = took > kSlowMs && ::IsWindow(hWnd);
            if (bSlow && !bStalled) ++m_nStalls;
            bStalled = bSlow;
            m_nLongestMs = std::max<DWORD>(m_nLongestMs, took);
            ::Sleep(100);
        }
    }
    std::atomic<bool> m_bStop{false};
    std::atomic<DWORD> m_nLongestMs{0};
    std::atomic<int> m_nStalls{0};
    std::thread m_thread;
};

// Plays one backup of the program: starts it, moves the bar, lets the
// animation pass the fifth frame, completes it by message, draws the
// completion view again and closes it.
Seen PlayBackup(const std::wstring& program, DWORD stepTimeoutMs, int nRedraws = 3) {
    Seen seen;
    Sim::CProcess process;
    CRelayReader relay;
    if (!process.Start(program, L"Backup")) return seen;
    relay.Follow(process.Id());
    HWND hDialog = nullptr;
    Sim::WaitUntil([&] { return (hDialog = ProgressWindowOf(process.Id(), Job::Backup)) != nullptr; }, stepTimeoutMs);
    if (hDialog == nullptr || !Sim::WaitUntil([&] { return ::IsWindowVisible(hDialog) != FALSE; }, stepTimeoutMs)) {
        return seen;
    }
    seen.dialog = SizeOf(hDialog);
    seen.bar = SizeOf(::GetDlgItem(hDialog, kIdProgress));
    CAnswerProbe probe(hDialog);

    const UINT progress = Sim::MessageId(L"KestrelProgress");
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(hDialog, progress, 0, 60, SMTO_NORMAL, stepTimeoutMs, &result);
    seen.bAnimated = Sim::WaitUntil(
        [&] {
            for (const RelayCall& c : relay.Calls("gdiplus.GdipLoadImageFromFile")) {
                if (c.Text(0).find("\\a-6.png") != std::string::npos) return true;
            }
            return false;
        },
        stepTimeoutMs);
    ::SendMessageTimeoutW(hDialog, progress, 0, 100, SMTO_NORMAL, stepTimeoutMs, &result);
    seen.bCompleted = Sim::WaitUntil([&] { return CompletionShows(hDialog); }, stepTimeoutMs);
    // The completion view drawn again a few times, as when windows that
    // covered it go away.
    for (int i = 0; i < nRedraws; ++i)
        ::SendMessageTimeoutW(hDialog, WM_PAINT, 0, 0, SMTO_NORMAL, stepTimeoutMs, &result);
    seen.peakPrivate = PeakPrivateBytes(process.Handle());

    Click(hDialog, kIdClose);
    seen.bEnded = process.WaitForExit(stepTimeoutMs);
    seen.exitCode = process.ExitCode();
    probe.Stop();
    seen.longestAnswerMs = probe.LongestMs();
    seen.stalls = probe.Stalls();
    for (const RelayCall& c : relay.Calls("user32.EndDialog")) seen.endResults.push_back(c.Number(1));
    for (const RelayCall& c : relay.Calls("user32.LoadImageW")) {
        if (c.Text(1).find("\\bar-nomal.bmp") != std::string::npos && c.retval) seen.barStripLoaded = *c.retval != 0;
    }
    return seen;
}

class AnimationFaults : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(UseStateFileOfSuite(L"faults"));
        EnableRelay(L"gdiplus.GdipLoadImageFromFile;user32.EndDialog;user32.LoadImageW;user32.FindWindowW");
    }
    static void TearDownTestSuite() { DisableRelay(); }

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
    ASSERT_TRUE(good.bCompleted && good.bEnded);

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
            // A huge completion picture is drawn whole, for seconds each
            // time (left as it is): it is not drawn again on purpose.
            const Seen seen = PlayBackup(folder.Program(), variant.bHuge ? 4 * Sim::kHangGuardMs : Sim::kHangGuardMs,
                                         bPng && variant.bHuge ? 0 : 3);
            const DWORD tookMs = ::GetTickCount() - started;
            for (size_t i = 0; i < files.size(); ++i) {
                ASSERT_TRUE(SkinFaults::WriteBytes(folder.Path() + L"\\" + files[i], goodBytes[i]));
            }

            EXPECT_TRUE(seen.bAnimated);
            EXPECT_TRUE(seen.bCompleted);
            EXPECT_TRUE(seen.bEnded);
            EXPECT_EQ(seen.exitCode, std::optional<DWORD>(0));
            EXPECT_EQ(seen.endResults, std::vector<uint32_t>{1});
            // The dialog keeps answering. A huge button face or badge costs
            // one slow draw, when the button shrinks it to its size; drawn
            // from all of it, every draw would be as slow, and the frames
            // would stop.
            if (!bPng) {
                EXPECT_LE(seen.stalls, variant.bHuge && damaged[0] != kEmptyStrip ? 1 : 0);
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
            std::printf("  %-38s %6lu ms, peak private %5zu MB, longest answer %5lu ms (%d stalls)%s\n", row.c_str(),
                        static_cast<unsigned long>(tookMs), seen.peakPrivate >> 20,
                        static_cast<unsigned long>(seen.longestAnswerMs), seen.stalls,
                        *seen.barStripLoaded ? "" : ", empty strip not loaded");
            if (seen.peakPrivate > largestPeak) {
                largestPeak = seen.peakPrivate;
                largestRow = row;
            }
        }
    }
    ::testing::Test::RecordProperty("PeakPrivateMB", static_cast<int>(largestPeak >> 20));
    std::printf("largest row: %s, peak private %zu MB (a good skin: %zu MB)\n", largestRow.c_str(), largestPeak >> 20,
                good.peakPrivate >> 20);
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
// returns or not.
TEST_F(AnimationFaults, AWorkerThatDoesNotComeBackKeepsNothingWaiting) {
    struct Row {
        const char* what;
        Job job;
        uint8_t hangs;    // the engine's calls that never return
        int32_t percent;  // what ordinal 8 answers to the signal
        bool bHugeFrame;  // frame 2 a picture that takes seconds to load
        bool bComplete;   // completed by message and closed, or cancelled
    };
    const Row rows[] = {
        {"ordinal 8 never returns; completed and closed", Job::Backup, Standin::kHangProgress, 40, false, true},
        {"ordinal 9 never returns; cancelled", Job::Restore, Standin::kHangFailed, 100, false, false},
        {"frame 2 takes seconds to load; cancelled", Job::Backup, 0, 0, true, false},
    };
    const SkinFaults::Variant& huge = SkinFaults::PngVariants().back();
    ASSERT_TRUE(huge.bHuge);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(Sim::Reset());
        CProgramFolder folder(L"away");
        ASSERT_TRUE(folder.Ready());
        const std::wstring frame2 = folder.Path() + L"\\img\\Animation\\Backup\\a-2.png";
        if (row.bHugeFrame) {
            ASSERT_TRUE(SkinFaults::WriteBytes(frame2, huge.make(SkinFaults::ReadBytes(frame2))));
        }
        Sim::SetHangs(row.hangs);

        Sim::CProcess process;
        CRelayReader relay;
        ASSERT_TRUE(process.Start(folder.Program(), row.job == Job::Backup ? L"Backup" : L"Restore"));
        relay.Follow(process.Id());
        const HWND hDialog = WaitForProgressWindow(process, row.job);
        ASSERT_NE(hDialog, nullptr);
        ASSERT_TRUE(Sim::WaitUntil([&] { return ::IsWindowVisible(hDialog) != FALSE; }, Sim::kHangGuardMs));

        // The worker goes away: into the engine, or into the load.
        std::optional<RelayCall> load;
        if (row.bHugeFrame) {
            ASSERT_TRUE(Sim::WaitUntil(
                [&] {
                    for (const RelayCall& c : relay.Calls("gdiplus.GdipLoadImageFromFile")) {
                        if (c.Text(0).find("\\a-2.png") != std::string::npos) load = c;
                    }
                    return load.has_value();
                },
                Sim::kHangGuardMs));
        } else {
            const int32_t entry = row.hangs == Standin::kHangProgress ? 8 : 9;
            ASSERT_TRUE(Sim::SignalProgress(row.job, row.percent));
            ASSERT_TRUE(Sim::WaitUntil(
                [&] {
                    const std::vector<Sim::Call> calls = CallsOf(process.Id());
                    return std::any_of(calls.begin(), calls.end(),
                                       [&](const Sim::Call& c) { return c.Is(Standin::Library::Kestrel32, entry); });
                },
                Sim::kHangGuardMs));
        }

        bool bLoadGoesOn = false;
        if (row.bComplete) {
            DWORD_PTR result = 0;
            ASSERT_TRUE(::SendMessageTimeoutW(hDialog, Sim::MessageId(L"KestrelProgress"), 0, 100, SMTO_NORMAL,
                                              Sim::kHangGuardMs, &result));
            ASSERT_TRUE(Sim::WaitUntil([&] { return CompletionShows(hDialog); }, Sim::kHangGuardMs));
            Click(hDialog, IdsOf(row.job).close);
        } else {
            ::PostMessageW(hDialog, WM_KEYDOWN, VK_ESCAPE, 1);
            ::PostMessageW(hDialog, WM_KEYUP, VK_ESCAPE, 0xC0000001);
            std::optional<Sim::MessageBoxInfo> box = WaitForMessageBox(process);
            ASSERT_TRUE(box.has_value());
            // A 32-bit process gives up on the huge picture at once: then
            // there is no load to leave behind.
            for (const RelayCall& c : relay.Calls("gdiplus.GdipLoadImageFromFile")) {
                if (load && c.threadId == load->threadId && c.ms == load->ms && c.Text(0) == load->Text(0)) {
                    bLoadGoesOn = !c.retval.has_value();
                }
            }
            ASSERT_TRUE(Sim::PressButton(*box, IDYES));
        }
        ASSERT_TRUE(process.WaitForExit(Sim::kHangGuardMs));
        EXPECT_EQ(process.ExitCode(), std::optional<DWORD>(0));
        EXPECT_FALSE(MutexExists());

        // The hand-back (the lookup of the main window) comes no sooner than
        // 100 ms after the dialog ended.
        std::optional<uint32_t> endMs, handBackMs;
        for (const RelayCall& c : relay.Calls("user32.EndDialog")) endMs = c.ms;
        for (const RelayCall& c : relay.Calls("user32.FindWindowW")) {
            if (c.Text(1) == "Kestrel") handBackMs = c.ms;
        }
        ASSERT_TRUE(endMs && handBackMs);
        EXPECT_GE(*handBackMs - *endMs, 100u);
        std::printf("  %-48s hand-back %4u ms after the end\n", row.what, *handBackMs - *endMs);
        if (row.bHugeFrame) {
            if (bLoadGoesOn) {
                // The program ended before the load came back.
                for (const RelayCall& c : relay.Calls("gdiplus.GdipLoadImageFromFile")) {
                    if (c.threadId == load->threadId && c.ms == load->ms) {
                        EXPECT_FALSE(c.retval.has_value());
                    }
                }
            } else {
                std::printf("  the huge frame was given up before the cancel: nothing was left behind\n");
            }
        }
    }
}

// --- odd places and texts --------------------------------------------------------

// The text table the strings library gives now (same library, same state).
const wchar_t** CurrentTextTable() {
    HMODULE hGlossa = ::LoadLibraryW((Sim::BinFolder() + L"\\Glossa.dll").c_str());
    if (hGlossa == nullptr) return nullptr;
    // Through void* so the compiler accepts the change of function type.
    auto languageType =
        reinterpret_cast<int(__stdcall*)()>(reinterpret_cast<void*>(::GetProcAddress(hGlossa, "LanguageType")));
    auto init = reinterpret_cast<int(__stdcall*)(int, int, const wchar_t***)>(
        reinterpret_cast<void*>(::GetProcAddress(hGlossa, "InitAPStringW")));
    const wchar_t** table = nullptr;
    init(2, languageType(), &table);
    return table;
}
std::wstring Entry(const wchar_t** table, int index) { return table != nullptr && table[index] ? table[index] : L""; }

// Esc, the cancel question, and Yes: the dialog ends with 2.
void CancelWithEsc(Sim::CProcess& process, HWND hDialog, const std::wstring& question) {
    ::PostMessageW(hDialog, WM_KEYDOWN, VK_ESCAPE, 1);
    ::PostMessageW(hDialog, WM_KEYUP, VK_ESCAPE, 0xC0000001);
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
    const std::wstring question = Entry(CurrentTextTable(), 5);

    for (bool bComplete : {false, true}) {
        SCOPED_TRACE(bComplete ? "completion, then close" : "Esc and its question");
        ASSERT_TRUE(Sim::Reset());
        Sim::CProcess process;
        ASSERT_TRUE(process.Start(folder.Program(), L"Backup"));
        HWND hDialog = WaitForProgressWindow(process, Job::Backup);
        ASSERT_NE(hDialog, nullptr);
        EXPECT_TRUE(Sim::WaitUntil([&] { return ::IsWindowVisible(hDialog) != FALSE; }, Sim::kHangGuardMs));
        EXPECT_EQ(SizeOf(hDialog).cx, 0);
        EXPECT_EQ(SizeOf(hDialog).cy, 0);
        if (!bComplete) {
            CancelWithEsc(process, hDialog, question);
            continue;
        }
        DWORD_PTR result = 0;
        ASSERT_TRUE(::SendMessageTimeoutW(hDialog, Sim::MessageId(L"KestrelProgress"), 0, 100, SMTO_NORMAL,
                                          Sim::kHangGuardMs, &result));
        ASSERT_TRUE(Sim::WaitUntil([&] { return CompletionShows(hDialog); }, Sim::kHangGuardMs));
        Click(hDialog, kIdClose);
        EXPECT_TRUE(process.WaitForExit(kExitTimeoutMs));
        EXPECT_EQ(process.ExitCode(), std::optional<DWORD>(0));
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

        Sim::CProcess first;
        ASSERT_TRUE(first.Start(kProgram, L"Backup"));
        HWND hDialog = WaitForProgressWindow(first, Job::Backup);
        ASSERT_NE(hDialog, nullptr);

        Sim::CProcess second;
        ASSERT_TRUE(second.Start(kProgram, L"Restore"));
        std::optional<Sim::MessageBoxInfo> notice = WaitForMessageBox(second);
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->text, Entry(table, 3));
        // A null caption is the platform's own; the others are shown as given.
        if (mode != Standin::kTextsNull) {
            EXPECT_EQ(notice->caption, Entry(table, 1));
        }
        ASSERT_TRUE(Sim::PressButton(*notice, IDOK));
        EXPECT_TRUE(second.WaitForExit(kExitTimeoutMs));
        EXPECT_EQ(second.ExitCode(), std::optional<DWORD>(0));

        CancelWithEsc(first, hDialog, Entry(table, 5));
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
    CancelWithEsc(*pOwner, ProgressWindowOf(pOwner->Id(), Job::Backup), Entry(CurrentTextTable(), 5));
    EXPECT_FALSE(MutexExists());
}

}  // namespace
