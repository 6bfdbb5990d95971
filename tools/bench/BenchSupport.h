// What the benchmarks share: a wall clock, a CPU clock of the calling thread,
// the CPU time of another process by thread, the GDI handle and memory
// meters, and a reader of Wine's relay trace of the programs they start.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <functional>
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

// Relay tracing of the programs this process starts while the object lives:
// the functions ("dll.Name;dll.Name") go to Wine's RelayInclude, and WINEDEBUG
// in the environment they inherit turns the trace on. The destructor puts
// both back; it must outlive every program started meanwhile, and the
// programs those start, since a program reads the list as it starts and an
// empty list traces every call. Wine's trace also prints every call of a
// window procedure, whatever the list.
class CRelay {
public:
    explicit CRelay(const wchar_t* pszFunctions);
    ~CRelay();
    CRelay(const CRelay&) = delete;
    CRelay& operator=(const CRelay&) = delete;

private:
    std::wstring m_strOldInclude;
    bool m_bHadOldInclude = false;
    std::wstring m_strOldWineDebug;
    bool m_bHadOldWineDebug = false;
};

// One traced call or return: the trace's tick stamp (ms), the calling
// process and the function, e.g. "user32.UpdateLayeredWindow", or "PE DLL"
// for a library's entry point run by the loader.
struct TraceCall {
    uint32_t ms = 0;
    DWORD processId = 0;
    std::string function;
    bool bReturn = false;
};

// Wine writes the trace of a process to its Unix stderr, which the programs
// started from here inherit: the benchmark's own stderr, sent to a file, is
// read back through the Linux process table.
class CTraceReader {
public:
    // False when this process's stderr is not a file (or not under Wine).
    bool Open();
    // Hands each complete "Call" and "Ret" line added since the last read
    // to onCall.
    void Read(const std::function<void(const TraceCall&)>& onCall);
    void SkipToEnd() {
        Read([](const TraceCall&) {});
    }

private:
    CHandle m_hFile;
    std::string m_partial;
};

}  // namespace Bench
