// Wine's relay trace of the programs an end-to-end test starts: which of a
// few chosen functions they called, with what, and what came back. The trace
// goes to the test's stderr file (KESTREL_CHILD_STDERR), where every program
// the test starts writes it too.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace E2E {

// Relay tracing for the programs this process starts: the functions
// ("dll.Name", separated by ';') go to Wine's RelayInclude, and WINEDEBUG
// in the environment that the programs inherit switches the trace on. Calls
// from user32 into win32u are traced too (Wine leaves them out by default).
void EnableRelay(const wchar_t* functions);
void DisableRelay();
// Whether the programs this process starts now trace a function
// ("win32u.NtUserGetMessage"): a wait on its calls would otherwise only time
// out.
bool IsRelayed(const char* function);

// One traced call: the trace's time stamp (ms), the calling process and
// thread, the function ("gdiplus.GdipLoadImageFromFile"), its arguments as
// printed, and its return value once the call has returned.
struct RelayCall {
    uint32_t ms = 0;
    DWORD processId = 0;
    DWORD threadId = 0;
    std::string function;
    std::vector<std::string> args;
    std::optional<uint64_t> retval;

    // Argument i as a 32-bit number (a 64-bit trace prints registers, whose
    // upper half may hold junk for 32-bit arguments).
    uint32_t Number(size_t i) const;
    // A string argument's text (L"..." or "..." in the trace), unescaped.
    std::string Text(size_t i) const;
};

// Reads the relay trace as it grows, from where it stood when the reader was
// made; keeps the calls of one process.
class CRelayReader {
public:
    enum Start { kFromNow, kFromStart };
    explicit CRelayReader(Start start = kFromNow);
    void Follow(DWORD processId) { m_processId = processId; }
    // The calls so far, of the followed process, to one function (or all).
    const std::vector<RelayCall>& Calls();
    std::vector<RelayCall> Calls(const char* function);

private:
    std::string m_path;
    uint64_t m_offset = 0;
    std::string m_partial;
    DWORD m_processId = 0;
    std::vector<RelayCall> m_calls;
};

}  // namespace E2E
