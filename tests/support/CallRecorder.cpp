#include "support/CallRecorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "recorder/Recorder.h"
#include "state/SharedState.h"

namespace E2E {

using Standin::CSharedState;
using Standin::RecorderLog;

namespace {

// The recorder's own start record, which Read keeps apart as m_start rather than among the calls.
constexpr char kAttach[] = "recorder.Attach";

// What the programs started from now on record: empty while nothing is.
std::wstring g_strRecorded;

// Turns a QueryPerformanceCounter value into milliseconds, asking the frequency only once; for
// example 30,000,000 at 10,000,000 per second gives 3000 ms.
double CounterMs(int64_t counter) {
    static const double s_frequency = [] {
        LARGE_INTEGER frequency{};
        ::QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart);
    }();
    return static_cast<double>(counter) * 1000.0 / s_frequency;
}

RecordedCall Convert(const Standin::RecordedCall& record) {
    RecordedCall call;
    call.sequence = record.sequence;
    call.ms = CounterMs(record.startCounter);
    call.processId = record.processId;
    call.threadId = record.threadId;
    call.function.assign(record.function, strnlen(record.function, sizeof record.function));
    call.argCount = record.argCount;
    // Only the first kRecordedArgs arguments fit in a record, while argCount keeps the real count.
    const uint32_t kept = record.argCount < Standin::kRecordedArgs ? record.argCount : Standin::kRecordedArgs;
    call.numbers.assign(record.args, record.args + kept);
    call.texts.resize(kept);
    call.cut.resize(kept);
    // Texts are packed back to back, each ending in NUL, only for arguments whose textMask bit is
    // set; for example mask 0b101 with "a\0bc\0" gives texts[0] = "a" and texts[2] = "bc", and
    // texts[1] stays empty.
    size_t at = 0;
    for (uint32_t i = 0; i < kept; ++i) {
        call.cut[i] = (record.textCut >> i & 1) != 0;
        // Once the packed buffer is used up, the remaining texts stay empty, but their cut flags
        // are still set.
        if ((record.textMask >> i & 1) == 0 || at >= sizeof record.texts) continue;
        const size_t n = strnlen(record.texts + at, sizeof record.texts - at);
        call.texts[i] = std::string(record.texts + at, n);
        at += n + 1;
    }
    // An unreturned call leaves retval empty, which is how Read knows to put it in m_open.
    if (record.returned != 0) {
        call.retval = static_cast<uint64_t>(record.result);
        call.returnSequence = record.returnSequence;
        call.returnMs = CounterMs(record.returnCounter);
    }
    return call;
}

}  // namespace

void EnableRecording(const wchar_t* functions) {
    ::SetEnvironmentVariableW(Recorder::kFunctionsVariable, functions);
    g_strRecorded = functions;
}

void DisableRecording() {
    ::SetEnvironmentVariableW(Recorder::kFunctionsVariable, nullptr);
    g_strRecorded.clear();
}

bool IsRecorded(const char* function) {
    const std::wstring wanted(function, function + std::strlen(function));
    // Compares each ';'-separated piece whole; for "user32.EndDialog;gdiplus.X" and "gdiplus.X"
    // the first piece ends at 16 and fails, the next runs from 17 to the end and matches. After
    // the last piece, start is size + 1 and the loop ends.
    for (size_t start = 0; start <= g_strRecorded.size();) {
        size_t end = g_strRecorded.find(L';', start);
        if (end == std::wstring::npos) end = g_strRecorded.size();
        if (g_strRecorded.compare(start, end - start, wanted) == 0) return true;
        start = end + 1;
    }
    return false;
}

CRecording::CRecording(const wchar_t* functions) {
    // An absent or empty variable gives 0, and one of 4096 characters or more gives the size it
    // needs, so both count as no old value and the destructor disables recording.
    wchar_t szOld[4096] = {};
    const DWORD n = ::GetEnvironmentVariableW(Recorder::kFunctionsVariable, szOld, 4096);
    m_bHadOld = n > 0 && n < 4096;
    m_strOld = m_bHadOld ? szOld : L"";
    EnableRecording(functions);
}

CRecording::~CRecording() {
    if (m_bHadOld) {
        EnableRecording(m_strOld.c_str());
    } else {
        DisableRecording();
    }
}

double NowMs() {
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    return CounterMs(now.QuadPart);
}

// An index past the kept arguments gives 0, and a kept one gives its low 32 bits.
uint32_t RecordedCall::Number(size_t i) const { return i < numbers.size() ? static_cast<uint32_t>(numbers[i]) : 0; }

std::optional<uint32_t> RecordedCall::Result32() const {
    if (!retval) return std::nullopt;
    return static_cast<uint32_t>(*retval);
}

std::string RecordedCall::Text(size_t i) const { return i < texts.size() && texts[i] ? *texts[i] : std::string(); }

std::optional<std::string> RecorderRefusal(DWORD processId) {
    CSharedState& state = CSharedState::Current();
    CSharedState::CLock lock(state);
    const RecorderLog& log = state.Block().recorder;
    // The refusal belongs to one process only, so another process's refusal, or an unheld lock,
    // gives nothing.
    if (!lock.Held() || log.refusedProcessId != processId) return std::nullopt;
    return std::string(log.refusal, strnlen(log.refusal, sizeof log.refusal));
}

CCallReader::CCallReader(Start start, Loss loss) : m_loss(loss) {
    // From the start, m_nFirst, m_nRead and m_nDropped all stay 0, so earlier drops count too.
    if (start == kFromStart) return;
    CSharedState& state = CSharedState::Current();
    CSharedState::CLock lock(state);
    // Only what is lost from now on concerns this reader.
    m_nDropped = state.Block().recorder.dropped;
    const uint32_t count = state.Block().recorder.count;
    m_nFirst = m_nRead = count < Standin::kRecordedCallCapacity ? count : Standin::kRecordedCallCapacity;
}

void CCallReader::Follow(DWORD processId) {
    m_processId = processId;
    // Rewinds to the reader's first record, so calls the process made before Follow are still
    // read.
    m_nRead = m_nFirst;
    m_lastSequence = 0;
    m_start.reset();
    m_calls.clear();
    m_open.clear();
}

void CCallReader::Read() {
    CSharedState& state = CSharedState::Current();
    CSharedState::CLock lock(state);
    if (!lock.Held()) return;
    const RecorderLog& log = state.Block().recorder;
    const uint32_t count = log.count < Standin::kRecordedCallCapacity ? log.count : Standin::kRecordedCallCapacity;
    // A reset of the block (Sim::Reset) starts the log again: so does the reader.
    bool bReset = count < m_nRead || (m_nRead > m_nFirst && log.calls[m_nRead - 1].sequence != m_lastSequence);
    for (const auto& [index, at] : m_open) {
        bReset = bReset || log.calls[index].sequence != m_calls[at].sequence;
    }
    if (bReset) {
        m_nFirst = m_nRead = 0;
        m_lastSequence = 0;
        m_start.reset();
        m_calls.clear();
        m_open.clear();
    }

    // The calls that were under way at the last reading may have returned.
    for (auto it = m_open.begin(); it != m_open.end();) {
        if (log.calls[it->first].returned != 0) {
            m_calls[it->second] = Convert(log.calls[it->first]);
            it = m_open.erase(it);
        } else {
            ++it;
        }
    }
    for (; m_nRead < count; ++m_nRead) {
        const Standin::RecordedCall& record = log.calls[m_nRead];
        // Set before the process filter, so reset detection works even when the last record
        // belongs to another process.
        m_lastSequence = record.sequence;
        if (record.processId != m_processId) continue;
        RecordedCall call = Convert(record);
        if (call.function == kAttach) {
            m_start = std::move(call);
            continue;
        }
        // The log index lets a later Read find the result, and the position says which entry to
        // replace.
        if (!call.retval) m_open.emplace_back(m_nRead, m_calls.size());
        m_calls.push_back(std::move(call));
    }
    // Reported once per reader, however many reads follow.
    if (log.overflow != 0 && !m_bOverflowed) {
        m_bOverflowed = true;
        std::fprintf(stderr, "call recorder: the log is full after %u calls: later calls are missing\n", count);
        if (m_loss == kLossFails) ADD_FAILURE() << "the call recorder's log is full: later calls are missing";
    }
    // Counted without the lock: read as it stands.
    const uint32_t nDropped = reinterpret_cast<const volatile uint32_t&>(log.dropped);
    // Only drops since the last reading are new, so the failure counts just the difference.
    if (nDropped > m_nDropped) {
        std::fprintf(stderr, "call recorder: %u records dropped (the block's lock was not taken in time)\n", nDropped);
        if (m_loss == kLossFails) {
            ADD_FAILURE() << "the call recorder dropped " << nDropped - m_nDropped
                          << " records: a call or its result is missing";
        }
    }
    // Also taken when lower, as after a reset, so later drops are measured from there.
    m_nDropped = nDropped;
}

const std::vector<RecordedCall>& CCallReader::Calls() {
    Read();
    return m_calls;
}

std::vector<RecordedCall> CCallReader::Calls(const char* function) {
    std::vector<RecordedCall> calls;
    for (const RecordedCall& c : Calls()) {
        if (c.function == function) calls.push_back(c);
    }
    return calls;
}

std::optional<RecordedCall> CCallReader::RecorderStart() {
    Read();
    return m_start;
}

bool CCallReader::Overflowed() {
    Read();
    return m_bOverflowed;
}

uint32_t CCallReader::Dropped() {
    Read();
    return m_nDropped;
}

}  // namespace E2E
