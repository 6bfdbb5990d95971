/*
 * Helpers shared by the agent's end-to-end tests: they start KestrelServ, wait for its window or
 * its exit, and read back what its process did. A global test environment points the simulation at
 * a fixed state file and publishes a trace path in this process's environment before any test
 * runs, so every agent started later inherits both. The call log, the received-message log and the
 * trace file hold lines from every process, and the readers filter them by process id and sequence
 * number. Brief turns calls into short strings that compare directly in assertions.
 */
#include "support/AgentE2E.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "KestrelNames.h"

namespace AgentE2E {

namespace {

// GetTempPathW's result ends in a backslash, so the name is appended directly; if the call fails
// the zeroed buffer leaves the bare name.
std::wstring TempFile(const wchar_t* name) {
    wchar_t szTemp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, szTemp);
    return std::wstring(szTemp) + name;
}

// A state file and a trace file of this test program's own, named in the
// environment that the agents it starts inherit. The tests take the e2e lock,
// so one fixed name each is enough.
class CFilesEnvironment : public ::testing::Environment {
public:
    // Runs once before the first test; the variable is set in this process so agents it starts
    // later see the same trace path.
    void SetUp() override {
        ASSERT_TRUE(Sim::UseStateFile(TempFile(L"KestrelAgentE2E.state")));
        ASSERT_TRUE(::SetEnvironmentVariableW(L"KESTREL_AGENT_TRACE", TracePath().c_str()));
    }
    static std::wstring TracePath() { return TempFile(L"KestrelAgentE2E.trace"); }
};

::testing::Environment* const g_pFiles = ::testing::AddGlobalTestEnvironment(new CFilesEnvironment);

// Printable ASCII (space up to '~') prints as the character itself, anything else as a number: 67
// gives "C", 10 gives "10".
std::string LetterText(int64_t value) {
    if (value >= 0x20 && value < 0x7F) return std::string(1, static_cast<char>(value));
    return std::to_string(value);
}

}  // namespace

// Deleting the trace rather than truncating it is enough, since the agent's writes start a new
// file.
void ResetAll() {
    ASSERT_TRUE(Sim::Reset());
    ::DeleteFileW(CFilesEnvironment::TracePath().c_str());
}

bool StartAgent(Sim::CProcess& agent, const std::wstring& arguments) {
    // Start exactly the arguments given: CProcess adds one blank before them.
    return agent.Start(L"KestrelServ.exe", arguments);
}

HWND FindAgentWindowOf(DWORD processId) {
    return Sim::FindWindowOfProcess(processId, Kestrel::kDialogClassW, Kestrel::kAgentWindowTitleW);
}

HWND WaitForAgentWindow(const Sim::CProcess& agent, DWORD timeoutMs) {
    // The window exists before its initialisation has run; the engine's
    // opening comes after the icons and before the watcher's first work.
    HWND hWnd = nullptr;
    Sim::WaitUntil(
        [&] {
            if (!agent.IsRunning()) return true;
            hWnd = FindAgentWindowOf(agent.Id());
            return hWnd != nullptr && !CallsOf(agent.Id()).empty();
        },
        timeoutMs);
    // The wait's own result is ignored: it also ends when the agent exits, so both conditions are
    // checked again here and a dead agent gives null.
    return hWnd != nullptr && !CallsOf(agent.Id()).empty() ? hWnd : nullptr;
}

DWORD WaitForExitTick(Sim::CProcess& agent, DWORD timeoutMs) {
    // GetTickCount is read only after the wait has seen the process gone, so it marks the moment
    // of seeing, not the exact exit.
    if (!Sim::WaitUntil([&] { return !agent.IsRunning(); }, timeoutMs, 10)) return 0;
    return ::GetTickCount();
}

std::vector<std::string> TraceOf(DWORD processId) {
    std::ifstream file(CFilesEnvironment::TracePath().c_str());
    std::vector<std::string> lines;
    // The trailing space keeps process 12 from matching lines of process 1234: "1234 open" gives
    // "open" only for id 1234.
    const std::string prefix = std::to_string(processId) + " ";
    for (std::string line; std::getline(file, line);) {
        if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line.substr(prefix.size()));
    }
    return lines;
}

bool TraceHas(const std::vector<std::string>& trace, const std::string& start) {
    return std::any_of(trace.begin(), trace.end(),
                       [&](const std::string& line) { return line.compare(0, start.size(), start) == 0; });
}

// The comparison is strict, so passing LastSequence() keeps only calls made after that point.
std::vector<Sim::Call> CallsOf(DWORD processId, uint32_t afterSequence) {
    std::vector<Sim::Call> calls;
    for (Sim::Call& call : Sim::ReadCalls()) {
        if (call.processId == processId && call.sequence > afterSequence) calls.push_back(std::move(call));
    }
    return calls;
}

bool IsCall(const Sim::Call& call, Sim::Library library, int32_t entry) { return call.Is(library, entry); }

std::string Brief(const Sim::Call& call) {
    const int64_t arg = call.args.empty() ? 0 : call.args[0];
    // Empty when the call has no list; otherwise quoted, with " unterminated" added when the list
    // had no terminator.
    const std::string list = call.list ? "\"" + *call.list + "\"" + (call.listTerminated ? "" : " unterminated") : "";
    if (call.library == Sim::Library::Kestrel32) {
        switch (call.entry) {
        case 4:
            // A zero result prints "0" and a printable result its letter, e.g. entry 4 with
            // argument 0 and result 67 gives "K32 4 0 -> C".
            return "K32 4 " + std::to_string(arg) + " -> " + (call.result != 0 ? LetterText(call.result) : "0");
        case 5: return "K32 5 " + list + " -> " + std::to_string(call.result);
        case 6: return "K32 6 -> " + list;
        default: return "K32 " + std::to_string(call.entry);
        }
    }
    if (call.library == Sim::Library::KestrelSDK) {
        return "SDK " + std::to_string(call.entry) + " " + LetterText(arg) + " -> " + std::to_string(call.result);
    }
    return Sim::Describe(call);
}

std::vector<std::string> Brief(const std::vector<Sim::Call>& calls) {
    std::vector<std::string> lines;
    for (const Sim::Call& call : calls) lines.push_back(Brief(call));
    return lines;
}

std::vector<Sim::ReceivedMessage> Received(const char* name, uint32_t afterSequence) {
    std::vector<Sim::ReceivedMessage> messages;
    for (Sim::ReceivedMessage& message : Sim::ReadMessages()) {
        if (message.name == name && message.sequence > afterSequence) messages.push_back(std::move(message));
    }
    return messages;
}

// Zero when both logs are empty; the highest of both logs, so a later filter on either log skips
// everything up to now.
uint32_t LastSequence() {
    uint32_t last = 0;
    for (const Sim::Call& call : Sim::ReadCalls()) last = std::max(last, call.sequence);
    for (const Sim::ReceivedMessage& message : Sim::ReadMessages()) last = std::max(last, message.sequence);
    return last;
}

void WaitUntilTick(DWORD tick) {
    // The signed difference survives the counter's wrap: tick 0xFFFFFFF0 and now 0x10 differ by
    // +0x20, so the wait ends.
    Sim::WaitUntil([&] { return static_cast<LONG>(::GetTickCount() - tick) >= 0; }, 60000, 10);
}

const TestSupport::CRegistryValue& RunEntry() {
    // Built once on first use and shared by every later call, including CKeptEntry's save and
    // restore.
    static const TestSupport::CRegistryValue entry(HKEY_LOCAL_MACHINE, Kestrel::kRunKeyA, Kestrel::kRunValueA);
    return entry;
}

}  // namespace AgentE2E
