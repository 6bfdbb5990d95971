// ui-bench: what the layered dialog and the skinned bar cost, each beside a
// floor measured in the same run, so that the ratios hold on any machine.
//
//   compositions: one RenderLayered of each of the two views the progress
//                 dialogs show (the background, the visible children printed
//                 and copied, the zero-size ones skipped, the push), beside
//                 pushing the section it composed with UpdateLayeredWindow
//                 alone;
//   bar sweep:    one column paint of a full 0-to-100 sweep of the 197-pixel
//                 bar (197 synchronous paints), beside a plain BitBlt of one
//                 column of the same strip into the bar's window.
//
// Times are medians of single measurements, after a warm-up.
#include <windows.h>
#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "BenchDialog.h"
#include "BenchSupport.h"

namespace {

constexpr int kCompositions = 300;
constexpr int kSweeps = 20;

using Bench::Median;
using Bench::NowMs;

void PrintComposition(const char* pszView, CBenchDialog& dlg) {
    const double compose = dlg.MedianCompositionMs(kCompositions);
    const double push = dlg.MedianPushMs(kCompositions);
    std::printf("composition of the %s: %.3f ms; push of the same 280 x 180: %.3f ms; ratio %.1f\n", pszView, compose,
                push, push > 0 ? compose / push : 0.0);
}

// Milliseconds per column paint of full 0-to-100 sweeps, each sweep's time
// divided by its 197 paints. bFromWorker: SetBarPos runs on another thread,
// as the progress worker calls it, and this thread paints for it.
double TimeSweepColumns(CBmpProgressCtrl& bar, bool bFromWorker) {
    std::vector<double> samples;
    for (int sweep = 0; sweep < kSweeps + 2; ++sweep) {
        bar.SetBarPos(0);
        double elapsed = 0.0;
        auto run = [&] {
            const double t0 = NowMs();
            for (int pos = 1; pos <= 100; ++pos) bar.SetBarPos(pos);
            elapsed = NowMs() - t0;
        };
        if (bFromWorker) {
            std::atomic<bool> done{false};
            std::thread worker([&] {
                run();
                done = true;
            });
            while (!done) {
                ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
                Bench::PumpMessages();
            }
            worker.join();
        } else {
            run();
        }
        if (sweep >= 2) samples.push_back(elapsed / bar.m_nClientWidth);
    }
    return Median(samples);
}

// Milliseconds per BitBlt of one 1 x 14 column of the filled strip into the
// bar's window, flushed like a paint.
double TimeColumnBlits(CBmpProgressCtrl& bar) {
    CClientDC dc(bar);
    std::vector<double> samples;
    for (int sweep = 0; sweep < kSweeps + 2; ++sweep) {
        const double t0 = NowMs();
        for (int x = 0; x < bar.m_nClientWidth; ++x) {
            ::BitBlt(dc, x, 0, 1, bar.m_nClientHeight, bar.m_dcRun, x, 0, SRCCOPY);
            ::GdiFlush();
        }
        if (sweep >= 2) samples.push_back((NowMs() - t0) / bar.m_nClientWidth);
    }
    return Median(samples);
}

}  // namespace

int main() {
    const Bench::CGdiplusSession gdiplus;

    int result = 0;
    {
        CBenchDialog dlg;
        if (!dlg.Create()) {
            std::printf("ui-bench: the dialog or its skin could not be made (img\\ beside the program?)\n");
            result = 1;
        } else {
            dlg.ShowProgressView(40);
            PrintComposition("progress view (picture, cancel, hide, bar at 40 %)", dlg);
            dlg.ShowCompletionView();
            PrintComposition("completion view (picture, badge, close, record link)", dlg);

            dlg.ShowProgressView(0);
            const double column = TimeSweepColumns(dlg.m_progress, false);
            const double columnFromWorker = TimeSweepColumns(dlg.m_progress, true);
            const double blit = TimeColumnBlits(dlg.m_progress);
            std::printf("bar sweep 0 to 100 on 197 px: %.4f ms per column paint; BitBlt of one column: %.4f ms; "
                        "ratio %.1f\n",
                        column, blit, blit > 0 ? column / blit : 0.0);
            std::printf("  the same sweep from a worker thread: %.4f ms per column paint; ratio %.1f\n",
                        columnFromWorker, blit > 0 ? columnFromWorker / blit : 0.0);
            dlg.DestroyWindow();
        }
    }
    return result;
}
