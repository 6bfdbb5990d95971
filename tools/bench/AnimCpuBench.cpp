// anim-cpu-bench: the CPU time the progress window costs while it animates,
// beside a floor measured in the same run.
//
//   anim-cpu-bench [seconds]   measure (default 60 s of animation)
//   anim-cpu-bench floor       the floor process (started by the above)
//
// QuillonAnimations shows the backup dialog at 40 % for the span, and beside
// it the floor pushes ten precomposed 280 x 180 frames in turn with
// UpdateLayeredWindow, ten a second, to a window like the companion: their
// CPU time, thread by thread, and the frames each pushed. Before and after
// the span, this process plays the program's frame with the same base and
// controls: taken apart into the CPU time of each of its steps, so that the
// program's time can be set against the sum of its steps; played whole; and
// paced as the program paces it.
//
// The floor counts its own pushes. The program's frames come at a steady
// pace, a 100 ms pause plus a load apart, which a short run of its own
// before the measured one times with our call recorder's log of
// UpdateLayeredWindow. The measured run goes unrecorded: logging a call
// takes the stand-ins' shared lock, a cost the program alone would bear.
//   ./dev.sh run bash -c '/usr/lib/wine/wine64 build/x64/bin/anim-cpu-bench.exe'
#include <windows.h>
#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "BenchDialog.h"
#include "BenchSupport.h"
#include "sim/Sim.h"
#include "support/CallRecorder.h"

namespace {

constexpr wchar_t kFloorTitle[] = L"KestrelBenchFloor";
constexpr wchar_t kFakeWndClass[] = L"TranFakeWnd";
constexpr int kWidth = 280;
constexpr int kHeight = 180;
constexpr UINT kMsgPushCount = WM_APP + 1;  // the floor answers with its pushes so far
// The frame in this process is measured in rounds, half of them before the
// program's span and half after, each round playing it step by step, whole
// back to back, whole after an idle pause, and paced as the program paces
// it: the machine's speed drifts, and each comparison should see the same
// drift. Nothing of this runs during the span, which belongs to the program
// and the floor.
constexpr int kRounds = 6;
constexpr int kStepFrames = 100;
constexpr int kPacedFrames = 20;
constexpr int kWakeUps = 200;
constexpr DWORD kWarmUpMs = 3000;
constexpr DWORD kPaceMs = 10000;

int Fail(const char* pszWhat) {
    std::printf("anim-cpu-bench: %s\n", pszWhat);
    return 1;
}

// ---- The floor: ten precomposed frames pushed in turn, ten a second -------

// A frame composed as a composition draws its picture: into a cleared 32-bit
// section selected into a memory context. The section leaves the context
// before either is deleted.
struct PrecomposedFrame {
    CMemoryDC dc;
    CBitmap section;
    HGDIOBJ hOldBitmap = nullptr;
    ~PrecomposedFrame() {
        if (hOldBitmap != nullptr) ::SelectObject(dc, hOldBitmap);
    }
    bool Compose(HDC hdcScreen, const std::wstring& path) {
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = kWidth;
        bmi.bmiHeader.biHeight = kHeight;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        bmi.bmiHeader.biSizeImage = kWidth * kHeight * 4;
        void* pBits = nullptr;
        if (!dc.CreateCompatibleDC(hdcScreen) ||
            !section.Attach(::CreateDIBSection(hdcScreen, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0))) {
            return false;
        }
        std::memset(pBits, 0, kWidth * kHeight * 4);
        hOldBitmap = ::SelectObject(dc, section.Get());
        Gdiplus::Image image(path.c_str(), FALSE);
        Gdiplus::Graphics graphics(dc.Get());
        return graphics.DrawImage(&image, 0, 0, kWidth, kHeight) == Gdiplus::Ok;
    }
};

int g_nPushes = 0;

LRESULT CALLBACK FloorProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kMsgPushCount) return g_nPushes;
    return ::DefWindowProcW(hWnd, message, wParam, lParam);
}

// Pushes the frames in turn, ten a second, to a window of the companion's
// class and styles, until the benchmark closes it.
bool PushFrames(const PrecomposedFrame* pFrames) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = FloorProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = kFakeWndClass;
    ::RegisterClassExW(&wc);
    const POINT ptDst{500, 310};
    HWND hWnd = ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT, kFakeWndClass, kFloorTitle,
                                  WS_VISIBLE, ptDst.x, ptDst.y, kWidth, kHeight, nullptr, nullptr, wc.hInstance, nullptr);
    if (hWnd == nullptr) return false;
    {
        CClientDC windowDC(hWnd);
        SIZE size{kWidth, kHeight};
        POINT ptSrc{0, 0};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        int next = 0;
        ::SetTimer(hWnd, 1, 100, nullptr);
        MSG msg{};
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (msg.message == WM_TIMER && msg.hwnd == hWnd) {
                POINT pt = ptDst;
                ::UpdateLayeredWindow(hWnd, windowDC, &pt, &size, pFrames[next].dc, &ptSrc, 0, &blend, ULW_ALPHA);
                next = (next + 1) % CBenchDialog::kFrames;
                ++g_nPushes;
                continue;
            }
            // The benchmark posts WM_CLOSE when the span is over.
            if (msg.message == WM_CLOSE) break;
            ::DispatchMessageW(&msg);
        }
    }
    ::DestroyWindow(hWnd);
    return true;
}

int RunFloor() {
    const Bench::CGdiplusSession gdiplus;
    bool bRan = false;
    {
        CClientDC screen(nullptr);
        PrecomposedFrame frames[CBenchDialog::kFrames];
        bool bComposed = true;
        for (int n = 1; n <= CBenchDialog::kFrames; ++n) {
            const std::wstring name = L"img\\Animation\\Backup\\a-" + std::to_wstring(n) + L".png";
            bComposed = frames[n - 1].Compose(screen, Bench::AppPath(name.c_str())) && bComposed;
        }
        bRan = bComposed && PushFrames(frames);
    }
    return bRan ? 0 : 1;
}

// ---- The frame in this process ----------------------------------------------

// CPU of one wake-up of a worker from a timed wait that runs out, as the
// animation worker's pause between frames ends.
double WakeUpCpuMs() {
    CHandle hNever(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    double cpu = 0;
    std::thread worker([&] {
        const double t0 = Bench::ThreadCpuMs();
        for (int i = 0; i < kWakeUps; ++i) ::WaitForSingleObject(hNever.Get(), 5);
        cpu = (Bench::ThreadCpuMs() - t0) / kWakeUps;
    });
    worker.join();
    return cpu;
}

// The frame in this process, summed over the rounds.
struct InProcessFrame {
    CBenchDialog::FrameSteps steps;
    double playedMs = 0;  // PlayFrame whole: the same frame back to back, through the message loop
    double coldMs = 0;    // the same, each frame after 100 ms of sleep
    // Paced as the program paces it, each thread's CPU.
    double pacedUiMs = 0;
    double pacedWorkerMs = 0;
    int nRounds = 0;
    double wakeUpMs = 0;  // one wake-up

    CBenchDialog::FrameSteps Steps() const { return steps.PerFrame(nRounds * kStepFrames); }
    double Played() const { return playedMs / (nRounds * kStepFrames); }
    double Cold() const { return coldMs / (nRounds * kPacedFrames); }
    double PacedUi() const { return pacedUiMs / (nRounds * kPacedFrames); }
    double PacedWorker() const { return pacedWorkerMs / (nRounds * kPacedFrames); }
};

// The frame paced as the program paces it: a worker loads the next frame,
// invalidates the dialog and waits 100 ms, while this thread waits in
// GetMessage between the paints.
void PlayPaced(CBenchDialog& dlg, InProcessFrame& frame) {
    const DWORD uiThreadId = ::GetCurrentThreadId();
    CHandle hNever(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const double ui0 = Bench::ThreadCpuMs();
    std::thread worker([&] {
        const double t0 = Bench::ThreadCpuMs();
        for (int n = 1; n <= kPacedFrames; ++n) {
            dlg.LoadFrame(n);
            ::InvalidateRect(dlg.m_hWnd, nullptr, FALSE);
            ::WaitForSingleObject(hNever.Get(), 100);
        }
        frame.pacedWorkerMs += Bench::ThreadCpuMs() - t0;
        ::PostThreadMessageW(uiThreadId, WM_QUIT, 0, 0);
    });
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    frame.pacedUiMs += Bench::ThreadCpuMs() - ui0;
    worker.join();
}

bool MeasureInProcess(InProcessFrame& frame, int nRounds) {
    CBenchDialog dlg;
    if (!dlg.Create()) return false;
    dlg.ShowProgressView(40);
    for (int n = 1; n <= 2 * CBenchDialog::kFrames; ++n) dlg.PlayFrame(n);
    for (int round = 0; round < nRounds; ++round) {
        dlg.MeasureFrameSteps(kStepFrames, frame.steps);
        const double t0 = Bench::ThreadCpuMs();
        for (int i = 0; i < kStepFrames; ++i) dlg.PlayFrame(i % CBenchDialog::kFrames + 1);
        frame.playedMs += Bench::ThreadCpuMs() - t0;
        for (int n = 1; n <= kPacedFrames; ++n) {
            ::Sleep(100);
            const double t1 = Bench::ThreadCpuMs();
            dlg.PlayFrame(n);
            frame.coldMs += Bench::ThreadCpuMs() - t1;
        }
        PlayPaced(dlg, frame);
        ++frame.nRounds;
    }
    dlg.DestroyWindow();
    if (frame.wakeUpMs == 0) frame.wakeUpMs = WakeUpCpuMs();
    return true;
}

// ---- The program beside the floor --------------------------------------------

// Starts the program showing the backup dialog with the bar at 40 %, so that
// the bar's capture has a fill in every composition.
bool StartProgram(Sim::CProcess& program) {
    if (!program.Start(L"QuillonAnimations.exe", L"Backup")) return false;
    const bool bShown = Sim::WaitUntil([&] {
        HWND hDialog = Sim::FindWindowOfProcess(program.Id(), L"#32770", L"Backup");
        return hDialog != nullptr && ::IsWindowVisible(hDialog);
    }, 15000);
    return bShown && Sim::SignalProgress(Sim::Job::Backup, 40);
}

// Milliseconds from one of the program's frames to the next, from the times
// of its pushes in a recorded run of its own; 0 when none was seen.
double ProgramFramePeriodMs() {
    Sim::CProcess program;
    {
        // The program takes the list with its environment as it is created.
        const E2E::CRecording recording(L"user32.UpdateLayeredWindow");
        if (!StartProgram(program)) return 0;
    }
    Sim::WaitUntil([] { return false; }, kWarmUpMs);
    E2E::CCallReader pushes(E2E::CCallReader::kFromNow, E2E::CCallReader::kLossTolerated);
    pushes.Follow(program.Id());
    Sim::WaitUntil([] { return false; }, kPaceMs);
    const std::vector<E2E::RecordedCall> calls = pushes.Calls("user32.UpdateLayeredWindow");
    const bool bComplete = !pushes.Overflowed();
    program.Kill();
    if (calls.size() < 2 || !bComplete) return 0;
    return (calls.back().ms - calls.front().ms) / static_cast<double>(calls.size() - 1);
}

int FloorPushes(HWND hFloor) {
    DWORD_PTR nPushes = 0;
    ::SendMessageTimeoutW(hFloor, kMsgPushCount, 0, 0, SMTO_ABORTIFHUNG, 5000, &nPushes);
    return static_cast<int>(nPushes);
}

void PrintFigures(double seconds, const Bench::CpuSplit& p, double nFrames, const Bench::CpuSplit& f, int nPushes,
                  const InProcessFrame& frame) {
    std::printf("animation CPU, %.0f s: program %.0f ms (%.0f frames), floor %.0f ms (%d pushes), ratio %.2f\n",
                seconds, p.totalMs, nFrames, f.totalMs, nPushes, f.totalMs > 0 ? p.totalMs / f.totalMs : 0.0);
    const double programPerFrame = p.totalMs / nFrames;
    const double floorPerPush = f.totalMs / nPushes;
    std::printf("  per frame: program %.2f ms, floor %.2f ms, ratio %.2f\n", programPerFrame, floorPerPush,
                floorPerPush > 0 ? programPerFrame / floorPerPush : 0.0);
    std::printf("  program by thread: UI thread %.0f ms (%.2f a frame), busiest other thread %.0f ms (%.2f a frame), "
                "%d other threads %.0f ms\n",
                p.firstThreadMs, p.firstThreadMs / nFrames, p.busiestOtherMs, p.busiestOtherMs / nFrames, p.nRest,
                p.restMs);

    const CBenchDialog::FrameSteps s = frame.Steps();
    std::printf("frame steps, CPU a frame in this process over %d frames: load PNG %.3f ms, picture %.3f, "
                "cancel %.3f, hide %.3f, bar %.3f, push %.3f, section set-up %.3f, zero-size children and caret "
                "%.3f; sum %.3f ms\n",
                frame.nRounds * kStepFrames, s.load, s.picture, s.cancel, s.hide, s.bar, s.push, s.setUp, s.skipped,
                s.Steps());
    const double stepsTotal = s.Steps() * nFrames;
    std::printf("program against its steps, %.0f s: program %.0f ms, steps x %.0f frames %.0f ms, ratio %.2f: %s\n",
                seconds, p.totalMs, nFrames, stepsTotal, stepsTotal > 0 ? p.totalMs / stepsTotal : 0.0,
                p.totalMs <= stepsTotal ? "no more than its steps" : "more than its steps");
    // What a frame costs beyond its steps: the work it does besides, then
    // what pacing frames 100 ms apart adds to the same work played back to
    // back, then whatever the program does that the paced frame here does not.
    const double beyond = programPerFrame - s.Steps();
    const double besides = s.buttonPaints + s.barPaint + s.loop + frame.wakeUpMs;
    const double paced = frame.PacedUi() + frame.PacedWorker();
    const double pacing = paced - (s.Steps() + besides);
    std::printf("  beyond the steps, a frame %.3f ms: cancel and hide painting themselves %.3f, the bar painting "
                "itself %.3f, message loop %.3f, worker wake-up %.3f; pacing %.3f; left %.3f ms\n",
                beyond, s.buttonPaints, s.barPaint, s.loop, frame.wakeUpMs, pacing, programPerFrame - paced);
    const double cold = frame.Cold() - frame.Played();
    std::printf("  pacing: the frame played here as the program paces it (a worker loads and invalidates, 100 ms "
                "apart; the UI thread waits in GetMessage), %d frames: UI thread %.3f ms, worker %.3f ms a frame, "
                "against %.3f and %.3f in the program\n",
                frame.nRounds * kPacedFrames, frame.PacedUi(), frame.PacedWorker(), p.firstThreadMs / nFrames,
                p.busiestOtherMs / nFrames);
    std::printf("    of the pacing, the frame running cold after 100 ms idle %.3f ms (played alone after a sleep "
                "%.3f ms, back to back %.3f), the hand-over between the threads (the worker's wait and "
                "invalidation, the UI thread's wake in GetMessage) %.3f ms\n",
                cold, frame.Cold(), frame.Played(), pacing - cold);
    std::printf("  check: the frame played whole here, back to back (load, invalidate, paints through the message "
                "loop) %.3f ms; its steps and own paints %.3f ms\n",
                frame.Played(), s.Steps() + s.buttonPaints + s.barPaint + s.loop);
}

int Measure(double seconds) {
    InProcessFrame frame;
    if (!MeasureInProcess(frame, kRounds / 2)) {
        return Fail("the dialog or its skin could not be made (img\\ beside the program?)");
    }
    if (!Bench::UsePrivateStandinState(L"KestrelAnimCpuBench.state")) return Fail("no state file for the stand-ins");
    const double period = ProgramFramePeriodMs();
    if (period <= 0) return Fail("the program pushed no frames in its recorded run");

    wchar_t szSelf[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, szSelf, MAX_PATH);
    Sim::CProcess program, floor;
    HWND hFloor = nullptr;
    if (!StartProgram(program) || !floor.Start(szSelf, L"floor") ||
        !Sim::WaitUntil([&] { return (hFloor = Sim::FindWindowOfProcess(floor.Id(), kFakeWndClass, kFloorTitle)) != nullptr; },
                        15000)) {
        return Fail("the program or the floor did not show its window");
    }
    Sim::WaitUntil([] { return false; }, kWarmUpMs);

    const Bench::CpuSnapshot programBefore = Bench::TakeCpuSnapshot(program.Handle(), program.Id());
    const Bench::CpuSnapshot floorBefore = Bench::TakeCpuSnapshot(floor.Handle(), floor.Id());
    const int nPushesBefore = FloorPushes(hFloor);
    const double wallStart = Bench::NowMs();
    Sim::WaitUntil([] { return false; }, static_cast<DWORD>(seconds * 1000));
    const Bench::CpuSplit programCpu =
        Bench::SplitCpu(programBefore, Bench::TakeCpuSnapshot(program.Handle(), program.Id()));
    const Bench::CpuSplit floorCpu = Bench::SplitCpu(floorBefore, Bench::TakeCpuSnapshot(floor.Handle(), floor.Id()));
    const int nPushes = FloorPushes(hFloor) - nPushesBefore;
    const double wallMs = Bench::NowMs() - wallStart;

    const bool bRan = program.IsRunning() && floor.IsRunning();
    ::PostMessageW(hFloor, WM_CLOSE, 0, 0);
    floor.WaitForExit(5000);
    program.Kill();
    if (!bRan) return Fail("the program or the floor ended during the measurement");
    if (nPushes <= 0) return Fail("the floor pushed nothing");
    if (!MeasureInProcess(frame, kRounds - kRounds / 2)) return Fail("the dialog could not be made a second time");
    PrintFigures(wallMs / 1000, programCpu, wallMs / period, floorCpu, nPushes, frame);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "floor") == 0) return RunFloor();
    const double seconds = argc >= 2 ? std::atof(argv[1]) : 60.0;
    if (seconds <= 0) return Fail("usage: anim-cpu-bench [seconds]");
    const Bench::CGdiplusSession gdiplus;
    const int result = Measure(seconds);
    return result;
}
