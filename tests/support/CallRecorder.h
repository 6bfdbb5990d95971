// The platform calls of the programs a test or a benchmark starts, as our call
// recorder (standins/recorder) logged them in the stand-ins' block: the
// program's own calls through its import table, each with its arguments,
// texts, result, thread, place in the block's sequence and time. The same on
// Windows and under Wine.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace E2E {

// Recording for the programs this process starts from now on: the functions
// ("dll.Name", separated by ';') go to the environment they inherit. A
// program that does not import one of them by name does not start, and
// RecorderRefusal says why.
void EnableRecording(const wchar_t* functions);
void DisableRecording();
// Whether the programs this process starts now record a function.
bool IsRecorded(const char* function);

// The same, for as long as the object lives; the previous list comes back
// after. A program takes the list with its environment as it is created, so
// the object need only outlive the start.
class CRecording {
public:
    explicit CRecording(const wchar_t* functions);
    ~CRecording();
    CRecording(const CRecording&) = delete;
    CRecording& operator=(const CRecording&) = delete;

private:
    std::wstring m_strOld;
    bool m_bHadOld = false;
};

// The clock of the recorded times (QueryPerformanceCounter, the same in
// every process), in milliseconds.
double NowMs();

// One recorded call.
struct RecordedCall {
    uint32_t sequence = 0;  // its place among the stand-ins' calls, messages and sync events
    double ms = 0;          // NowMs() as it began
    DWORD processId = 0;
    DWORD threadId = 0;
    std::string function;                           // "user32.EndDialog"
    uint32_t argCount = 0;                          // the function's arguments
    std::vector<int64_t> numbers;                   // the first ten, pointers and handles as their addresses
    std::vector<std::optional<std::string>> texts;  // by argument: a string argument's text, UTF-8
    std::vector<bool> cut;                          // by argument: the text was too long and is cut short
    // Once the call has returned: its result, and when.
    std::optional<uint64_t> retval;  // as widened; Result32() for a 32-bit result
    std::optional<uint32_t> returnSequence;
    std::optional<double> returnMs;

    // Argument i as a 32-bit number, as 32-bit arguments are.
    uint32_t Number(size_t i) const;
    // The result of a function whose result is 32 bits wide in a 32-bit
    // process (a handle, a BOOL, a DWORD), once it has returned: its low 32
    // bits, which the widening leaves the same whatever the width and sign.
    std::optional<uint32_t> Result32() const;
    // A string argument's text; empty for another argument.
    std::string Text(size_t i) const;
    // Whether that text was too long for the record and is cut short.
    bool TextCut(size_t i) const { return i < cut.size() && cut[i]; }
};

// Why a program's recorder refused to start (a function it does not
// import), if that was the last refusal logged.
std::optional<std::string> RecorderRefusal(DWORD processId);

// Reads the recorder's log as it grows, from where it stood when the reader
// was made; keeps the calls of one process. A log that lost calls (it was
// full, or a recorder could not take the block's lock and dropped a record)
// fails the running test, since any "once" or "none" read from it may be
// wrong; a reader that copes with a loss itself says so.
class CCallReader {
public:
    enum Start { kFromNow, kFromStart };
    enum Loss { kLossFails, kLossTolerated };
    explicit CCallReader(Start start = kFromNow, Loss loss = kLossFails);
    void Follow(DWORD processId);
    // The calls so far, of the followed process, to one function (or all).
    const std::vector<RecordedCall>& Calls();
    std::vector<RecordedCall> Calls(const char* function);
    // The recorder's start in the followed process, once it has started
    // there: a process without one was never recorded, and its "no calls"
    // proves nothing.
    std::optional<RecordedCall> RecorderStart();
    // The log was full: calls after it filled are missing. A reader says so
    // on stderr too, once.
    bool Overflowed();
    // Records that a recorder dropped, in any process, since the block was
    // made or reset: calls or results are missing.
    uint32_t Dropped();

private:
    void Read();

    DWORD m_processId = 0;
    uint32_t m_nFirst = 0;        // the log's first record this reader reads
    uint32_t m_nRead = 0;         // the next record not yet read
    uint32_t m_lastSequence = 0;  // of the record before it: another there means the log was reset
    Loss m_loss = kLossFails;
    bool m_bOverflowed = false;
    uint32_t m_nDropped = 0;
    std::optional<RecordedCall> m_start;
    std::vector<RecordedCall> m_calls;
    // Calls still under way: their record in the log, their place in m_calls.
    std::vector<std::pair<uint32_t, size_t>> m_open;
};

}  // namespace E2E
