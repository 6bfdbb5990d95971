#include "BenchSupport.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AppPath.h"
#include "sim/Sim.h"

namespace Bench {

namespace {

double FileTimeMs(FILETIME f) {
    return static_cast<double>((static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e4;
}

#if defined(__x86_64__) || defined(__i386__)
// Wine on Linux answers GetThreadTimes in 10 ms ticks, at about 0.1 ms a
// call, which is too coarse to split a frame into its steps; the kernel's own
// clocks are one system call away, and Wine lets such calls through.
bool HostIsLinux() {
    static const bool bLinux = [] {
        using HostVersion = void(CDECL*)(const char**, const char**);
        HMODULE hNtdll = ::GetModuleHandleW(L"ntdll.dll");
        auto pHostVersion = hNtdll ? reinterpret_cast<HostVersion>(reinterpret_cast<void (*)()>(
                                         ::GetProcAddress(hNtdll, "wine_get_host_version")))
                                   : nullptr;
        const char* pszSystem = nullptr;
        const char* pszRelease = nullptr;
        if (pHostVersion != nullptr) pHostVersion(&pszSystem, &pszRelease);
        return pszSystem != nullptr && std::strcmp(pszSystem, "Linux") == 0;
    }();
    return bLinux;
}

#if defined(__x86_64__)
// Linux's x86-64 calling convention; its long is Windows' long long.
using LinuxLong = long long;
constexpr LinuxLong kSysGetpid = 39;
constexpr LinuxLong kSysClockGettime = 228;

LinuxLong LinuxSyscall(LinuxLong number, LinuxLong a = 0, LinuxLong b = 0) {
    LinuxLong result = 0;
    asm volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b) : "rcx", "r11", "memory");
    return result;
}
#else
// Linux's i386 calling convention (int 0x80, the arguments in ebx and ecx);
// its long is 32 bits, as Windows' is. The gate is there wherever the kernel
// starts 32-bit programs, the only machines where the 32-bit tree runs.
using LinuxLong = long;
constexpr LinuxLong kSysGetpid = 20;
constexpr LinuxLong kSysClockGettime = 265;

LinuxLong LinuxSyscall(LinuxLong number, LinuxLong a = 0, LinuxLong b = 0) {
    LinuxLong result = 0;
    asm volatile("int $0x80" : "=a"(result) : "a"(number), "b"(a), "c"(b) : "memory");
    return result;
}
#endif
constexpr LinuxLong kClockThreadCpuTime = 3;

bool LinuxCalls() { return HostIsLinux(); }
#endif

// The Linux process id of this process, or 0. Wine's server opens the files,
// and to the server /proc/self is itself: this process's memory figures and
// its stderr are reached in the process table under this id.
long long LinuxProcessId() {
#if defined(__x86_64__) || defined(__i386__)
    if (LinuxCalls()) return LinuxSyscall(kSysGetpid);
#endif
    return 0;
}

// A file opened for reading beside its writers, or an empty owner.
CHandle OpenShared(const std::wstring& path) {
    HANDLE hFile = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    return CHandle(hFile != INVALID_HANDLE_VALUE ? hFile : nullptr);
}

std::string ReadSmallFile(const std::wstring& path) {
    CHandle hFile = OpenShared(path);
    if (!hFile) return {};
    std::string text(1 << 14, '\0');
    DWORD nRead = 0;
    ::ReadFile(hFile.Get(), text.data(), static_cast<DWORD>(text.size()), &nRead, nullptr);
    text.resize(nRead);
    return text;
}

// "RssAnon:    6820 kB" in /proc/<pid>/status, in MB.
double StatusFieldMb(const std::string& status, const char* pszField) {
    const size_t at = status.find(pszField);
    if (at == std::string::npos) return 0;
    return std::strtod(status.c_str() + at + std::strlen(pszField) + 1, nullptr) / 1024.0;
}

}  // namespace

double NowMs() {
    static const double msPerTick = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return 1000.0 / static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * msPerTick;
}

double Median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0.0 : samples[samples.size() / 2];
}

void PumpMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

std::wstring AppPath(const wchar_t* pszName) {
    wchar_t szPath[kAppPathLength];
    return MakeAppPath(pszName, szPath);
}

bool UnderWine() {
    HMODULE hNtdll = ::GetModuleHandleW(L"ntdll.dll");
    return hNtdll != nullptr && ::GetProcAddress(hNtdll, "wine_get_version") != nullptr;
}

bool UsePrivateStandinState(const wchar_t* pszName) {
    wchar_t szTemp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, szTemp);
    return Sim::UseStateFile(std::wstring(szTemp) + pszName) && Sim::Reset();
}

double ThreadCpuMs() {
#if defined(__x86_64__) || defined(__i386__)
    if (LinuxCalls()) {
        struct {
            LinuxLong tv_sec;
            LinuxLong tv_nsec;
        } ts{};
        if (LinuxSyscall(kSysClockGettime, kClockThreadCpuTime, reinterpret_cast<LinuxLong>(&ts)) == 0) {
            return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
        }
    }
#endif
    FILETIME created, exited, kernel, user;
    ::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user);
    return FileTimeMs(kernel) + FileTimeMs(user);
}

// Under Wine GetProcessTimes of another process answers with a figure that
// does not move, while its threads' own times are real; on Windows the
// process figure also holds the threads that have ended.
double CpuSnapshot::TotalMs() const {
    if (!UnderWine()) return processMs;
    double threads = 0;
    for (const auto& entry : threadMs) threads += entry.second;
    return threads;
}

CpuSnapshot TakeCpuSnapshot(HANDLE hProcess, DWORD processId) {
    CpuSnapshot snapshot;
    FILETIME created, exited, kernel, user;
    if (::GetProcessTimes(hProcess, &created, &exited, &kernel, &user)) {
        snapshot.processMs = FileTimeMs(kernel) + FileTimeMs(user);
    }
    HANDLE hSnapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (hSnapshot == INVALID_HANDLE_VALUE) return snapshot;
    CHandle hThreads(hSnapshot);
    double firstCreated = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL bMore = ::Thread32First(hThreads.Get(), &entry); bMore; bMore = ::Thread32Next(hThreads.Get(), &entry)) {
        if (entry.th32OwnerProcessID != processId) continue;
        CHandle hThread(::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID));
        if (!hThread || !::GetThreadTimes(hThread.Get(), &created, &exited, &kernel, &user)) continue;
        snapshot.threadMs[entry.th32ThreadID] = FileTimeMs(kernel) + FileTimeMs(user);
        if (snapshot.firstThreadId == 0 || FileTimeMs(created) < firstCreated) {
            snapshot.firstThreadId = entry.th32ThreadID;
            firstCreated = FileTimeMs(created);
        }
    }
    return snapshot;
}

CpuSplit SplitCpu(const CpuSnapshot& before, const CpuSnapshot& after) {
    CpuSplit split;
    split.totalMs = after.TotalMs() - before.TotalMs();
    std::vector<double> others;
    for (const auto& [id, ms] : after.threadMs) {
        const auto earlier = before.threadMs.find(id);
        const double used = ms - (earlier != before.threadMs.end() ? earlier->second : 0.0);
        if (id == after.firstThreadId) split.firstThreadMs = used;
        else others.push_back(used);
    }
    std::sort(others.begin(), others.end());
    if (!others.empty()) {
        split.busiestOtherMs = others.back();
        split.nRest = static_cast<int>(others.size()) - 1;
    }
    split.restMs = split.totalMs - split.firstThreadMs - split.busiestOtherMs;
    return split;
}

MemoryUse ReadMemoryUse() {
    MemoryUse use;
    if (const long long pid = LinuxProcessId(); pid > 0) {
        // Wine reports no private bytes; the kernel's resident anonymous
        // pages are this process's private working set.
        const std::string status = ReadSmallFile(L"Z:\\proc\\" + std::to_wstring(pid) + L"\\status");
        use.privateMb = StatusFieldMb(status, "RssAnon:");
        use.workingSetMb = StatusFieldMb(status, "VmRSS:");
        use.pszPrivateName = "private working set (resident anonymous pages)";
        return use;
    }
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    if (::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                               sizeof(counters))) {
        use.privateMb = static_cast<double>(counters.PrivateUsage) / (1024.0 * 1024.0);
        use.workingSetMb = static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
    }
    use.pszPrivateName = "private bytes";
    return use;
}

}  // namespace Bench
