// startup-bench: how long the progress window takes to show its first
// picture, beside the least dialog program measured the same way in the same
// run.
//
//   startup-bench [runs]    (default 9, after one run of each not counted)
//
// QuillonAnimations is started showing the backup dialog, and its time runs
// from just before its process is created to its first UpdateLayeredWindow:
// the first composed frame pushed to the companion. The floor,
// bench-min-dialog, runs to its first BeginPaint. Both calls are seen in
// Wine's relay trace. Its tick stamps move in steps of about 16 ms, which is
// coarse beside a start-up, so each traced call is timed by when its line
// appears in the trace, watched every millisecond. Wine writes the trace to
// the Unix stderr that the programs inherit from this one: send stderr to a
// file, e.g.
//   ./dev.sh run bash -c '/usr/lib/wine/wine64 build/x64/bin/startup-bench.exe 2>build/startup-bench.trace'
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "sim/Sim.h"

namespace {

constexpr char kLoader[] = "loader";  // the process's first traced line: Wine's loader runs its libraries
constexpr char kGdiplusStartup[] = "gdiplus.GdiplusStartup";
constexpr char kLoadImage[] = "gdiplus.GdipLoadImageFromFile";
constexpr char kStartSync[] = "shell32.ShellExecuteW";  // the sync program, at the end of the dialog's initialisation
constexpr char kBeginPaint[] = "user32.BeginPaint";
constexpr char kPush[] = "user32.UpdateLayeredWindow";
constexpr char kReturned[] = " returned";
constexpr double kTimeoutMs = 20000;

// Milliseconds from just before the start to the first line of each traced
// function, and of any line, of the started process; until pszUntil is seen.
std::map<std::string, double> RunOnce(Bench::CTraceReader& trace, const std::wstring& program,
                                      const wchar_t* pszArguments, const char* pszUntil) {
    std::map<std::string, double> seen;
    trace.SkipToEnd();
    Sim::CProcess process;
    const double t0 = Bench::NowMs();
    if (!process.Start(program, pszArguments)) return seen;
    while (Bench::NowMs() - t0 < kTimeoutMs && seen.count(pszUntil) == 0) {
        const double now = Bench::NowMs() - t0;
        trace.Read([&](const Bench::TraceCall& call) {
            if (call.processId != process.Id()) return;
            seen.emplace(kLoader, now);
            seen.emplace(call.bReturn ? call.function + kReturned : call.function, now);
        });
        ::Sleep(1);
    }
    // The program's sync program ends with it.
    process.Kill();
    return seen;
}

struct Series {
    std::map<std::string, std::vector<double>> samples;
    void Add(const std::map<std::string, double>& run) {
        for (const auto& [name, ms] : run) samples[name].push_back(ms);
    }
    double Median(const char* pszName) const {
        const auto found = samples.find(pszName);
        return found == samples.end() ? -1 : Bench::Median(found->second);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int nRuns = argc >= 2 ? std::atoi(argv[1]) : 9;
    if (nRuns <= 0) {
        std::printf("usage: startup-bench [runs]\n");
        return 1;
    }
    Bench::CTraceReader trace;
    if (!trace.Open()) {
        std::printf("startup-bench: send stderr to a file (2>FILE): the relay trace of the programs started from "
                    "here goes there\n");
        return 1;
    }
    if (!Bench::UsePrivateStandinState(L"KestrelStartupBench.state")) {
        std::printf("startup-bench: no state file for the stand-ins\n");
        return 1;
    }
    const std::wstring floor = Bench::AppPath(L"bench-min-dialog.exe");
    const Bench::CRelay relay(L"user32.UpdateLayeredWindow;user32.BeginPaint;gdiplus.GdiplusStartup;"
                              L"gdiplus.GdipLoadImageFromFile;shell32.ShellExecuteW");
    Series program, minimal;
    for (int run = 0; run <= nRuns; ++run) {
        const auto floorRun = RunOnce(trace, floor, L"", kBeginPaint);
        const auto programRun = RunOnce(trace, L"QuillonAnimations.exe", L"Backup", kPush);
        if (floorRun.count(kBeginPaint) == 0 || programRun.count(kPush) == 0) {
            std::printf("startup-bench: %s did not reach its first %s\n",
                        floorRun.count(kBeginPaint) == 0 ? "bench-min-dialog" : "QuillonAnimations",
                        floorRun.count(kBeginPaint) == 0 ? "paint" : "push");
            return 1;
        }
        // The first run of each warms the file cache and Wine's own start.
        if (run == 0) continue;
        minimal.Add(floorRun);
        program.Add(programRun);
    }

    const double push = program.Median(kPush);
    const double paint = minimal.Median(kBeginPaint);
    std::printf("start-up, median of %d runs: program to its first pushed frame %.0f ms, minimal dialog to its first "
                "paint %.0f ms, ratio %.2f\n",
                nRuns, push, paint, paint > 0 ? push / paint : 0.0);
    const std::string syncStarted = std::string(kStartSync) + kReturned;
    std::printf("  program from its start: Wine's loader at %.0f ms, GdiplusStartup %.0f, first picture load %.0f, "
                "sync program started %.0f to %.0f, first paint %.0f, first push %.0f\n",
                program.Median(kLoader), program.Median(kGdiplusStartup), program.Median(kLoadImage),
                program.Median(kStartSync), program.Median(syncStarted.c_str()), program.Median(kBeginPaint), push);
    std::printf("  minimal dialog from its start: Wine's loader at %.0f ms, first paint %.0f\n", minimal.Median(kLoader),
                paint);
    return 0;
}
