// bench-agent: the agent's CPU time while it idles for a while with 25 drives
// in the engine's list and no device reporting, beside two loops measured in
// the same run, each a process of this program with the agent's hand-written
// loop and its two timers:
//   - the same calls: each poll tick makes the calls into the stand-ins that
//     the agent's poll tick makes (the stored letters by index until a 0, the
//     device library about each), and nothing else;
//   - the empty loop: nothing in the timers.
// The stand-ins are ours, not the product's libraries: each call locks their
// shared state and logs itself, and those 51 calls a tick cost far more than
// the agent's own work, and more on one machine than on another. So the
// agent's own cost is the ratio of the agent to the same calls, and the
// stand-ins' cost, the same calls beside the empty loop, is printed apart.
//
//   bench-agent [seconds]    measure (default 60 s of idle running)
//   bench-agent calls-loop   the loop with the same calls (started by the above)
//   bench-agent empty-loop   the empty loop (likewise)
//
// Under Wine, GetProcessTimes does not report another process's CPU time, so
// there the processes are read from the Linux process table (each thread's
// run time in nanoseconds); on Windows GetProcessTimes serves.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "KestrelNames.h"
#include "OutsideLibs.h"
#include "sim/Sim.h"

namespace {

constexpr char kCallsLoopTitle[] = "KestrelBenchCallsLoop";
constexpr char kEmptyLoopTitle[] = "KestrelBenchEmptyLoop";
constexpr char kStoredList[] = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25 drives
constexpr DWORD kWarmUpMs = 2500;
// The call log holds 4096 calls; the agent and the loop with its calls add
// about 100 a second, so it is read and emptied this often.
constexpr DWORD kLogReadMs = 5000;
constexpr int kReplayTicks = 200;
// The agent's timers (agent/DriveWatcher.h): the poll, one-shot and armed
// again after each tick, and the watchdog.
constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kPollPeriod = 1000;
constexpr UINT_PTR kWatchdogTimer = 2;
constexpr UINT kWatchdogPeriod = 2000;

// The calls a tick makes over the stored list: the letters by index until a
// 0, and the device library about each.
int ReplayTick() {
    int nReports = 0;
    int nLetter = Kestrel32_GetStoredDrive(0) & 0xFF;
    for (int i = 0; nLetter != 0;) {
        if (KestrelSDK_DeviceReports(nLetter) != 0) ++nReports;
        if (++i == 26) break;
        nLetter = Kestrel32_GetStoredDrive(i) & 0xFF;
    }
    return nReports;
}

// ---- The two loops: the agent's loop and timers, with or without its calls --

bool g_bWithCalls = false;

LRESULT CALLBACK LoopProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kPollTimer) {
        ::KillTimer(hWnd, kPollTimer);
        if (g_bWithCalls) ReplayTick();
        ::SetTimer(hWnd, kPollTimer, kPollPeriod, nullptr);
        return 0;
    }
    return ::DefWindowProcA(hWnd, message, wParam, lParam);
}

int RunLoop(bool bWithCalls) {
    g_bWithCalls = bWithCalls;
    const char* pszTitle = bWithCalls ? kCallsLoopTitle : kEmptyLoopTitle;
    WNDCLASSA wc{};
    wc.lpfnWndProc = LoopProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = pszTitle;
    ::RegisterClassA(&wc);
    HWND hWnd = ::CreateWindowExA(WS_EX_TOOLWINDOW, pszTitle, pszTitle, WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    if (hWnd == nullptr) return 1;
    ::SetTimer(hWnd, kWatchdogTimer, kWatchdogPeriod, nullptr);
    ::SetTimer(hWnd, kPollTimer, kPollPeriod, nullptr);
    MSG msg{};
    for (;;) {
        ::GetMessageA(&msg, nullptr, 0, 0);
        ::DispatchMessageA(&msg);
        if (msg.message == WM_CLOSE) break;
    }
    ::DestroyWindow(hWnd);
    return 0;
}

// ---- CPU time of another process ------------------------------------------

bool UnderWine() {
    HMODULE hNtdll = ::GetModuleHandleA("ntdll.dll");
    return hNtdll != nullptr && ::GetProcAddress(hNtdll, "wine_get_version") != nullptr;
}

std::string ReadFileText(const std::string& path, size_t nMax = 1 << 16) {
    HANDLE hFile = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return {};
    std::string text(nMax, '\0');
    DWORD nRead = 0;
    ::ReadFile(hFile, text.data(), static_cast<DWORD>(nMax), &nRead, nullptr);
    ::CloseHandle(hFile);
    text.resize(nRead);
    return text;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(::tolower(static_cast<unsigned char>(c))); });
    return text;
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE hFind = ::FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (hFind == INVALID_HANDLE_VALUE) return names;
    do {
        if (fd.cFileName[0] >= '0' && fd.cFileName[0] <= '9') names.push_back(fd.cFileName);
    } while (::FindNextFileA(hFind, &fd));
    ::FindClose(hFind);
    return names;
}

// A process of this run in the Linux process table, by its command line:
// the program's full path (other Wine sessions on the machine may run
// programs of the same name from other folders) and a word that follows it.
// Wine keeps the Windows environment out of the Linux one, so no variable
// could mark the process instead.
class CProcessClock {
public:
    CProcessClock(const Sim::CProcess& process, const std::string& path, const char* pszWord) : m_process(process) {
        if (!UnderWine()) return;
        const std::string wanted = Lower(path);
        int nFound = 0;
        for (const std::string& pid : ListFolder("Z:\\proc")) {
            const std::string folder = "Z:\\proc\\" + pid;
            std::string commandLine = ReadFileText(folder + "\\cmdline", 4096);
            std::replace(commandLine.begin(), commandLine.end(), '\0', ' ');
            commandLine = Lower(commandLine);
            const size_t at = commandLine.find(wanted);
            if (at == std::string::npos || commandLine.find(pszWord, at + wanted.size()) == std::string::npos) continue;
            m_procFolder = folder;
            ++nFound;
        }
        if (nFound != 1) m_procFolder.clear();
    }

    bool Found() const { return !UnderWine() || !m_procFolder.empty(); }
    const std::string& Where() const { return m_procFolder; }

    // CPU time, user and kernel together, in milliseconds.
    double CpuMs() const {
        if (!UnderWine()) {
            FILETIME created, exited, kernel, user;
            if (!::GetProcessTimes(m_process.Handle(), &created, &exited, &kernel, &user)) return 0;
            const auto ms = [](FILETIME f) {
                return static_cast<double>((static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e4;
            };
            return ms(kernel) + ms(user);
        }
        double total = 0;
        for (const std::string& tid : ListFolder(m_procFolder + "\\task")) {
            const std::string schedstat = ReadFileText(m_procFolder + "\\task\\" + tid + "\\schedstat", 256);
            total += std::strtod(schedstat.c_str(), nullptr) / 1e6;
        }
        return total;
    }

private:
    const Sim::CProcess& m_process;
    std::string m_procFolder;
};

// ---- The measurement --------------------------------------------------------

double ThreadCpuMs() {
    FILETIME created, exited, kernel, user;
    ::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto ms = [](FILETIME f) {
        return static_cast<double>((static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e4;
    };
    return ms(kernel) + ms(user);
}

double NowMs() {
    LARGE_INTEGER frequency, counter;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

HWND FindWindowOf(DWORD processId, const char* pszTitle) {
    const std::wstring title(pszTitle, pszTitle + std::strlen(pszTitle));
    return Sim::FindWindowOfProcess(processId, nullptr, title.c_str());
}

int Fail(const char* pszWhat) {
    std::fprintf(stderr, "bench-agent: %s\n", pszWhat);
    return 1;
}

// Poll ticks and calls into the stand-ins of one process, from the call log.
struct CallCount {
    int nTicks = 0;
    int nCalls = 0;
    double CallsPerTick() const { return nTicks > 0 ? static_cast<double>(nCalls) / nTicks : 0.0; }
};

double Ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

int Measure(double seconds) {
    char szTemp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, szTemp);
    const std::string statePath = std::string(szTemp) + "KestrelAgentBench.state";
    if (!Sim::UseStateFile(std::wstring(statePath.begin(), statePath.end()))) return Fail("no state file");
    Sim::Reset();
    Sim::SetStoredList(kStoredList);
    // The engine keeps its 25 drives whatever the snapshot offers.
    Sim::SetOfferAnswer(0);

    Sim::CMainWindow mainWindow;
    if (!mainWindow.Start()) return Fail("no main window");
    char szSelf[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, szSelf, MAX_PATH);
    const std::wstring self(szSelf, szSelf + std::strlen(szSelf));
    Sim::CProcess agent, callsLoop, emptyLoop;
    if (!agent.Start(L"KestrelServ.exe", L"execute")) return Fail("the agent did not start");
    if (!callsLoop.Start(self, L"calls-loop") || !emptyLoop.Start(self, L"empty-loop")) {
        return Fail("a loop did not start");
    }
    if (!Sim::WaitUntil(
            [&] {
                return FindWindowOf(callsLoop.Id(), kCallsLoopTitle) != nullptr &&
                       FindWindowOf(emptyLoop.Id(), kEmptyLoopTitle) != nullptr;
            },
            10000)) {
        return Fail("no window of a loop");
    }

    const std::string binFolder(szSelf, std::strrchr(szSelf, '\\'));
    const CProcessClock agentClock(agent, binFolder + "\\KestrelServ.exe", "execute");
    const CProcessClock callsClock(callsLoop, szSelf, "calls-loop");
    const CProcessClock emptyClock(emptyLoop, szSelf, "empty-loop");
    if (!agentClock.Found() || !callsClock.Found() || !emptyClock.Found()) {
        return Fail(
            "the three processes are not each once in the process table (is another agent of this build running?)");
    }

    Sim::WaitUntil([] { return false; }, kWarmUpMs);
    if (!agent.IsRunning()) return Fail("the agent ended");

    CallCount agentCount, loopCount;
    bool bOverflowed = false;
    // A call made between the reading and the emptying is lost; at one read
    // in 5 s that is rare, and shows as a calls-a-tick figure off the whole.
    const auto readLog = [&] {
        bool bFull = false;
        for (const Sim::Call& call : Sim::ReadCalls(&bFull)) {
            CallCount* pCount = call.processId == agent.Id()       ? &agentCount
                                : call.processId == callsLoop.Id() ? &loopCount
                                                                   : nullptr;
            if (pCount == nullptr) continue;
            ++pCount->nCalls;
            if (call.Is(Sim::Library::Kestrel32, 4) && !call.args.empty() && call.args[0] == 0) ++pCount->nTicks;
        }
        Sim::ClearCalls();
        bOverflowed |= bFull;
    };

    Sim::ClearCalls();
    const double agentStart = agentClock.CpuMs();
    const double callsStart = callsClock.CpuMs();
    const double emptyStart = emptyClock.CpuMs();
    const double wallStart = NowMs();
    const double wallEnd = wallStart + seconds * 1000;
    for (double now = wallStart; now < wallEnd; now = NowMs()) {
        Sim::WaitUntil([] { return false; }, static_cast<DWORD>(std::min<double>(kLogReadMs, wallEnd - now)));
        readLog();
    }
    const double agentCpu = agentClock.CpuMs() - agentStart;
    const double callsCpu = callsClock.CpuMs() - callsStart;
    const double emptyCpu = emptyClock.CpuMs() - emptyStart;
    const double wall = NowMs() - wallStart;
    readLog();
    const bool bAgentRan = agent.IsRunning();

    if (HWND hAgent = FindWindowOf(agent.Id(), Kestrel::kAgentWindowTitleA)) ::PostMessageA(hAgent, WM_CLOSE, 0, 0);
    for (const auto& [pLoop, pszTitle] :
         {std::pair{&callsLoop, kCallsLoopTitle}, std::pair{&emptyLoop, kEmptyLoopTitle}}) {
        if (HWND hLoop = FindWindowOf(pLoop->Id(), pszTitle)) ::PostMessageA(hLoop, WM_CLOSE, 0, 0);
    }
    agent.WaitForExit(5000);
    callsLoop.WaitForExit(5000);
    emptyLoop.WaitForExit(5000);
    if (!bAgentRan) return Fail("the agent ended during the measurement");

    // One tick replayed here: its calls counted once, then timed over many.
    Sim::ClearCalls();
    int nReports = ReplayTick();
    const int nReplayCalls = static_cast<int>(Sim::ReadCalls().size());
    double replayWall = NowMs();
    double replayCpu = ThreadCpuMs();
    for (int i = 0; i < kReplayTicks; ++i) nReports += ReplayTick();
    replayWall = (NowMs() - replayWall) / kReplayTicks;
    replayCpu = (ThreadCpuMs() - replayCpu) / kReplayTicks;

    const auto pct = [wall](double cpu) { return 100.0 * cpu / wall; };
    const auto perTick = [](double cpu, const CallCount& count) { return count.nTicks > 0 ? cpu / count.nTicks : 0.0; };
    std::printf("KestrelServ idle with %zu listed drives, no device reporting, %.1f s measured\n",
                std::strlen(kStoredList), wall / 1000);
    std::printf(
        "  agent                %9.1f ms CPU (%.3f %% of one core), %d poll ticks, %.1f stand-in calls a tick\n",
        agentCpu, pct(agentCpu), agentCount.nTicks, agentCount.CallsPerTick());
    std::printf("  loop, the same calls %9.1f ms CPU (%.3f %%), %d poll ticks, %.1f stand-in calls a tick\n", callsCpu,
                pct(callsCpu), loopCount.nTicks, loopCount.CallsPerTick());
    std::printf("  loop, empty          %9.1f ms CPU (%.3f %%; the same loop and timers, nothing in them)\n", emptyCpu,
                pct(emptyCpu));
    std::printf("  agent's own cost     %9.2f ratio, agent / loop with the same calls (%+.1f ms, %+.3f ms a tick)\n",
                Ratio(agentCpu, callsCpu), agentCpu - callsCpu,
                perTick(agentCpu, agentCount) - perTick(callsCpu, loopCount));
    std::printf("  stand-ins' cost      %9.1f ms, %.3f ms a tick: loop with the calls - empty loop (ratio %.2f)\n",
                callsCpu - emptyCpu, perTick(callsCpu - emptyCpu, loopCount), Ratio(callsCpu, emptyCpu));
    std::printf("  tick replayed here   %9.3f ms wall, %.3f ms CPU (%d calls a tick, %d reports)\n", replayWall,
                replayCpu, nReplayCalls, nReports);
    if (bOverflowed) return Fail("the call log overflowed: ticks undercounted");
    // The loop stands for the agent's calls only while it makes the same
    // ones: a tick of the agent that changed shows here.
    if (agentCount.nTicks == 0 || loopCount.nTicks == 0 ||
        std::abs(agentCount.CallsPerTick() - loopCount.CallsPerTick()) > 0.5) {
        return Fail(
            "the loop's tick no longer makes the calls of the agent's poll tick (ReplayTick, "
            "CDriveWatcher::PollTick)");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "calls-loop") == 0) return RunLoop(true);
    if (argc >= 2 && std::strcmp(argv[1], "empty-loop") == 0) return RunLoop(false);
    const double seconds = argc >= 2 ? std::atof(argv[1]) : 60.0;
    if (seconds <= 0) return Fail("usage: bench-agent [seconds]");
    return Measure(seconds);
}
