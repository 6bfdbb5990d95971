// mem-bench: whether the progress window's frames give back what they take.
// The free GDI handle slots and the private memory of this process, before
// and after 10,000 frames of the progress view, each played as the program
// plays it, with the real base and controls: the next picture loaded in
// place of the current one, the dialog invalidated, and the composition with
// its push and the children's own paints dispatched; the bar moves from 0 to
// 100 % over the run. The program pauses 100 ms between frames, which it has
// no switch to shorten; here the frames follow each other at once. Memory
// and handles are read over two runs of the frames, one after the other.
// Last, where the time went: each phase's wall time and this thread's CPU.
//
//   mem-bench [frames]    (default 10000)
#include <windows.h>
#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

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

// Wall time and this thread's CPU time of the phases of a run, in order.
class CPhaseClock {
public:
    template <typename Phase>
    void Time(const char* pszName, Phase phase) {
        const double wall = Bench::NowMs();
        const double cpu = Bench::ThreadCpuMs();
        phase();
        m_phases.push_back({pszName, (Bench::NowMs() - wall) / 1000, (Bench::ThreadCpuMs() - cpu) / 1000});
    }

    void Print() const {
        double wall = 0;
        for (const Phase& phase : m_phases) wall += phase.wall;
        std::printf("where the time went, %.1f s of wall time:\n", wall);
        for (const Phase& phase : m_phases) {
            std::printf("  %-34s %7.1f s wall (%4.1f %%), %7.1f s CPU of this thread\n", phase.pszName, phase.wall,
                        wall > 0 ? 100 * phase.wall / wall : 0.0, phase.cpu);
        }
    }

private:
    struct Phase {
        const char* pszName;
        double wall;
        double cpu;
    };
    std::vector<Phase> m_phases;
};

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
            CPhaseClock clock;
            // The first frames and a first sweep fill caches that live as
            // long as the process.
            clock.Time("warm-up frames", [&] {
                for (int i = 1; i <= kWarmUpFrames; ++i) PlayFrameOf(dlg, i, kWarmUpFrames);
                dlg.m_progress.SetBarPos(0);
            });

            // Memory first, in a run of its own: the handle meter's 65,000
            // contexts leave their memory to the heap, where the frames would
            // reuse it and hide a growth.
            Bench::MemoryUse before, after;
            clock.Time("memory, read before", [&] { before = Bench::ReadMemoryUse(); });
            clock.Time("frames of the memory run", [&] {
                for (int i = 1; i <= nFrames; ++i) PlayFrameOf(dlg, i, nFrames);
            });
            clock.Time("memory, read after", [&] { after = Bench::ReadMemoryUse(); });
            dlg.m_progress.SetBarPos(0);

            int slotsBefore = 0, slotsAfter = 0;
            clock.Time("free GDI handle slots, before", [&] { slotsBefore = FreeGdiSlots(); });
            clock.Time("frames of the handle run", [&] {
                for (int i = 1; i <= nFrames; ++i) PlayFrameOf(dlg, i, nFrames);
            });
            clock.Time("free GDI handle slots, after", [&] { slotsAfter = FreeGdiSlots(); });

            std::printf("free GDI handle slots, %d frames: before %d, after %d, leaked %d, ratio %.4f\n", nFrames,
                        slotsBefore, slotsAfter, slotsBefore - slotsAfter,
                        slotsBefore > 0 ? static_cast<double>(slotsAfter) / slotsBefore : 0.0);
            PrintMemory(before.pszPrivateName, before.privateMb, after.privateMb, nFrames);
            PrintMemory("working set", before.workingSetMb, after.workingSetMb, nFrames);
            clock.Print();
            dlg.DestroyWindow();
        }
    }
    return result;
}
