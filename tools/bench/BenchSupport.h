// What the benchmarks share: a wall clock, a CPU clock of the calling thread,
// the CPU time of another process by thread, and the GDI handle and memory
// meters. What the programs they start call, they read from our call
// recorder (tests/support/CallRecorder.h).
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Afx.h"

namespace Bench {

// GDI+ for the life of a benchmark's main. The dialogs register the common
// controls they hold themselves.
class CGdiplusSession {
public:
    CGdiplusSession() {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
    }
    ~CGdiplusSession() { Gdiplus::GdiplusShutdown(m_token); }
    CGdiplusSession(const CGdiplusSession&) = delete;
    CGdiplusSession& operator=(const CGdiplusSession&) = delete;

private:
    ULONG_PTR m_token = 0;
};

double NowMs();
double Median(std::vector<double> samples);
void PumpMessages();
// A file of the benchmark's own folder, where the skin and the programs are.
std::wstring AppPath(const wchar_t* pszName);
bool UnderWine();
// The stand-ins of this process and of the programs it starts use a state
// file of their own in the temp folder, reset to the defaults.
bool UsePrivateStandinState(const wchar_t* pszName);

// CPU time of the calling thread, user and kernel, in milliseconds.
double ThreadCpuMs();

// CPU time of another process, read once, thread by thread.
struct CpuSnapshot {
    double processMs = 0;              // GetProcessTimes
    std::map<DWORD, double> threadMs;  // the threads alive at the reading
    DWORD firstThreadId = 0;           // the thread created first: the UI thread
    double TotalMs() const;
};
CpuSnapshot TakeCpuSnapshot(HANDLE hProcess, DWORD processId);

// CPU between two snapshots of one process: the thread created first, the
// busiest of the others, and the rest.
struct CpuSplit {
    double totalMs = 0;
    double firstThreadMs = 0;
    double busiestOtherMs = 0;
    double restMs = 0;
    int nRest = 0;
};
CpuSplit SplitCpu(const CpuSnapshot& before, const CpuSnapshot& after);

struct MemoryUse {
    double privateMb = 0;
    double workingSetMb = 0;
    const char* pszPrivateName = "";  // what privateMb is on this platform
};
MemoryUse ReadMemoryUse();

}  // namespace Bench
