// mem-bench: whether the progress window's frames give back what they take.
// The free GDI handle slots and the private memory of this process, before
// and after 10,000 frames of the progress view, each played as the program
// plays it, with the real base and controls: the next picture loaded in
// place of the current one, the dialog invalidated, and the composition with
// its push and the children's own paints dispatched; the bar moves from 0 to
// 100 % over the run. The program pauses 100 ms between frames, which it has
// no switch to shorten; here the frames follow each other at once. Memory
// and handles are read over two runs of the frames, one after the other.
//
//   mem-bench [frames]    (default 10000)
#include <windows.h>
#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdio>
#include <cstdlib>

#include "BenchDialog.h"
#include "BenchSupport.h"
#include "support/GdiMeter.h"

namespace {

constexpr int kWarmUpFrames = 100;

// Frame i of n with the bar where a job that far through would have it.
void PlayFrameOf(CBenchDialog& dlg, int i, int n) {
    const int nPercent = static_cast<int>(static_cast<long long>(i) * 100 / n);
    if (nPercent != static_cast<int>(static_cast<long long>(i - 1) * 100 / n)) dlg.m_progress.SetBarPos(nPercent);
    dlg.PlayFrame(i % CBenchDialog::kFrames + 1);
}

void PrintMemory(const char* pszName, double before, double after, int nFrames) {
    std::printf("%s, %d frames: before %.2f MB, after %.2f MB, growth %+.2f MB, ratio %.3f\n", pszName, nFrames, before,
                after, after - before, before > 0 ? after / before : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    const int nFrames = argc >= 2 ? std::atoi(argv[1]) : 10000;
    if (nFrames <= 0) {
        std::printf("usage: mem-bench [frames]\n");
        return 1;
    }
    const Bench::CGdiplusSession gdiplus;

    int result = 0;
    {
        CBenchDialog dlg;
        if (!dlg.Create()) {
            std::printf("mem-bench: the dialog or its skin could not be made (img\\ beside the program?)\n");
            result = 1;
        } else {
            // The first frames and a first sweep fill caches that live as
            // long as the process.
            for (int i = 1; i <= kWarmUpFrames; ++i) PlayFrameOf(dlg, i, kWarmUpFrames);
            dlg.m_progress.SetBarPos(0);

            // Memory first, in a run of its own: the handle meter's 65,000
            // contexts leave their memory to the heap, where the frames would
            // reuse it and hide a growth.
            const Bench::MemoryUse before = Bench::ReadMemoryUse();
            const double t0 = Bench::NowMs();
            for (int i = 1; i <= nFrames; ++i) PlayFrameOf(dlg, i, nFrames);
            const double seconds = (Bench::NowMs() - t0) / 1000;
            const Bench::MemoryUse after = Bench::ReadMemoryUse();
            dlg.m_progress.SetBarPos(0);

            const int slotsBefore = FreeGdiSlots();
            for (int i = 1; i <= nFrames; ++i) PlayFrameOf(dlg, i, nFrames);
            const int slotsAfter = FreeGdiSlots();

            std::printf("free GDI handle slots, %d frames: before %d, after %d, leaked %d, ratio %.4f\n", nFrames,
                        slotsBefore, slotsAfter, slotsBefore - slotsAfter,
                        slotsBefore > 0 ? static_cast<double>(slotsAfter) / slotsBefore : 0.0);
            PrintMemory(before.pszPrivateName, before.privateMb, after.privateMb, nFrames);
            PrintMemory("working set", before.workingSetMb, after.workingSetMb, nFrames);
            std::printf("  %d frames in %.1f s of wall time, %.2f ms a frame, one after the other\n", nFrames, seconds,
                        seconds * 1000 / nFrames);
            dlg.DestroyWindow();
        }
    }
    return result;
}
