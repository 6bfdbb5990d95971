// startup-bench: how long the progress window takes to show its first
// picture, beside the least dialog program measured the same way in the same
// run.
//
//   startup-bench [runs]    (default 9, after one run of each not counted)
//
// QuillonAnimations is started showing the backup dialog, and its time runs
// from just before its process is created to its first UpdateLayeredWindow:
// the first composed frame pushed to the companion. The floor,
// bench-min-dialog, runs to its first BeginPaint. Both calls are seen by our
// call recorder, which times each call it logs with the performance counter
// that this process reads too.
//   ./dev.sh run bash -c '/usr/lib/wine/wine64 build/x64/bin/startup-bench.exe'
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "sim/Sim.h"
#include "support/CallRecorder.h"

namespace {

constexpr char kRecorderStart[] = "recorder";  // the recorder's start: the loader has bound the program
constexpr char kGdiplusStartup[] = "gdiplus.GdiplusStartup";
constexpr char kLoadImage[] = "gdiplus.GdipLoadImageFromFile";
constexpr char kStartSync[] = "shell32.ShellExecuteW";  // the sync program, at the end of the dialog's initialisation
constexpr char kBeginPaint[] = "user32.BeginPaint";
constexpr char kPush[] = "user32.UpdateLayeredWindow";
constexpr char kReturned[] = " returned";
// Each program records only what it imports: the recorder refuses the rest.
constexpr wchar_t kProgramCalls[] =
    L"user32.UpdateLayeredWindow;user32.BeginPaint;gdiplus.GdiplusStartup;gdiplus.GdipLoadImageFromFile;"
    L"shell32.ShellExecuteW";
constexpr wchar_t kFloorCalls[] = L"user32.BeginPaint";
constexpr double kTimeoutMs = 20000;

// Milliseconds from just before the start to the first call of each
// recorded function, to its return, and to the recorder's start in the
// started process; until pszUntil is seen.
std::map<std::string, double> RunOnce(const std::wstring& program, const wchar_t* pszArguments,
                                      const wchar_t* pszRecorded, const char* pszUntil) {
    std::map<std::string, double> seen;
    // A lost call only leaves a time out of the figures.
    E2E::CCallReader reader(E2E::CCallReader::kFromNow, E2E::CCallReader::kLossTolerated);
    Sim::CProcess process;
    double t0 = 0;
    {
        // The program takes the list with its environment as it is created.
        const E2E::CRecording recording(pszRecorded);
        t0 = E2E::NowMs();
        if (!process.Start(program, pszArguments)) return seen;
    }
    reader.Follow(process.Id());
    Sim::WaitUntil(
        [&] {
            const std::vector<E2E::RecordedCall>& calls = reader.Calls();
            return std::any_of(calls.begin(), calls.end(),
                               [&](const E2E::RecordedCall& c) { return c.function == pszUntil; });
        },
        static_cast<DWORD>(kTimeoutMs), 5);
    for (const E2E::RecordedCall& call : reader.Calls()) {
        seen.emplace(call.function, call.ms - t0);
        if (call.returnMs) seen.emplace(call.function + kReturned, *call.returnMs - t0);
    }
    if (const std::optional<E2E::RecordedCall> start = reader.RecorderStart()) seen.emplace(kRecorderStart, start->ms - t0);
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
    if (!Bench::UsePrivateStandinState(L"KestrelStartupBench.state")) {
        std::printf("startup-bench: no state file for the stand-ins\n");
        return 1;
    }
    const std::wstring floor = Bench::AppPath(L"bench-min-dialog.exe");
    Series program, minimal;
    for (int run = 0; run <= nRuns; ++run) {
        const auto floorRun = RunOnce(floor, L"", kFloorCalls, kBeginPaint);
        const auto programRun = RunOnce(L"QuillonAnimations.exe", L"Backup", kProgramCalls, kPush);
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
    std::printf("  program from its start: libraries loaded (the recorder's start) %.0f ms, GdiplusStartup %.0f, "
                "first picture load %.0f, sync program started %.0f to %.0f, first paint %.0f, first push %.0f\n",
                program.Median(kRecorderStart), program.Median(kGdiplusStartup), program.Median(kLoadImage),
                program.Median(kStartSync), program.Median(syncStarted.c_str()), program.Median(kBeginPaint), push);
    std::printf("  minimal dialog from its start: libraries loaded (the recorder's start) %.0f ms, first paint %.0f\n",
                minimal.Median(kRecorderStart), paint);
    return 0;
}
