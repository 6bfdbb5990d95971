#include "recorder/CallLog.h"

#include <atomic>
#include <cstring>

#include "state/SharedState.h"

namespace Recorder {

using Standin::CSharedState;
using Standin::RecordedCall;
using Standin::RecorderLog;

namespace {

std::atomic<bool> g_bStopped{false};

int64_t Counter() {
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    return now.QuadPart;
}

std::string Utf8(const wchar_t* pszText) {
    const int nChars = static_cast<int>(wcsnlen(pszText, Standin::kTextBytes));
    const int nBytes = ::WideCharToMultiByte(CP_UTF8, 0, pszText, nChars, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(nBytes > 0 ? nBytes : 0), '\0');
    if (nBytes > 0) ::WideCharToMultiByte(CP_UTF8, 0, pszText, nChars, &text[0], nBytes, nullptr, nullptr);
    return text;
}

// Copies a text behind the ones already in the record, cut short at a
// character's start where it does not fit. Returns false if it was cut.
bool AddText(RecordedCall& call, uint32_t& used, const std::string& text) {
    const uint32_t room = Standin::kTextBytes - used - 1;
    uint32_t n = text.size() < room ? static_cast<uint32_t>(text.size()) : room;
    const bool bWhole = n == text.size();
    // Not inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
    while (!bWhole && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(call.texts + used, text.data(), n);
    call.texts[used + n] = '\0';
    used += n + 1;
    return bWhole;
}

void Fill(RecordedCall& call, const char* pszFunction, const Argument* pArgs, uint32_t nArgs) {
    std::strncpy(call.function, pszFunction, Standin::kFunctionBytes - 1);
    call.threadId = ::GetCurrentThreadId();
    call.argCount = nArgs;
    uint32_t used = 0;
    for (uint32_t i = 0; i < nArgs && i < Standin::kRecordedArgs; ++i) {
        call.args[i] = pArgs[i].number;
        if (pArgs[i].pText == nullptr) continue;
        if (used + 1 >= Standin::kTextBytes) {
            call.textCut |= static_cast<uint16_t>(1u << i);
            continue;
        }
        const std::string text =
            pArgs[i].bWide ? Utf8(static_cast<const wchar_t*>(pArgs[i].pText))
                           : std::string(static_cast<const char*>(pArgs[i].pText),
                                         strnlen(static_cast<const char*>(pArgs[i].pText), Standin::kTextBytes));
        call.textMask |= static_cast<uint16_t>(1u << i);
        if (!AddText(call, used, text)) call.textCut |= static_cast<uint16_t>(1u << i);
    }
}

// A record that could not be written: the lock was not taken in time. The
// count lives in the block, outside the lock's protection.
void CountDropped(RecorderLog& log) {
    static_assert(sizeof(LONG) == sizeof(log.dropped));
    ::InterlockedIncrement(reinterpret_cast<volatile LONG*>(&log.dropped));
}

}  // namespace

CCallLog::Slot CCallLog::Begin(const char* pszFunction, const Argument* pArgs, uint32_t nArgs) {
    Slot slot;
    if (g_bStopped) return slot;
    // Everything about the call is prepared outside the block's lock, which
    // every recorded thread of every process shares.
    RecordedCall call{};
    Fill(call, pszFunction, pArgs, nArgs);
    call.processId = ::GetCurrentProcessId();

    CSharedState& state = CSharedState::Current();
    CSharedState::CLock lock(state);
    if (!lock.Held()) {
        CountDropped(state.Block().recorder);
        return slot;
    }
    Standin::StateBlock& block = state.Block();
    RecorderLog& log = block.recorder;
    if (log.count >= Standin::kRecordedCallCapacity) {
        log.overflow = 1;
        return slot;
    }
    call.sequence = block.nextSequence++;
    call.startCounter = Counter();
    slot.index = log.count++;
    slot.sequence = call.sequence;
    log.calls[slot.index] = call;
    return slot;
}

void CCallLog::End(const Slot& slot, int64_t result) {
    if (slot.sequence == 0 || g_bStopped) return;
    const int64_t counter = Counter();
    CSharedState& state = CSharedState::Current();
    CSharedState::CLock lock(state);
    if (!lock.Held()) {
        // The call stays without a result: a reader must not take that for
        // a call still under way.
        CountDropped(state.Block().recorder);
        return;
    }
    Standin::StateBlock& block = state.Block();
    RecorderLog& log = block.recorder;
    if (slot.index >= log.count) return;
    RecordedCall& call = log.calls[slot.index];
    if (call.sequence != slot.sequence || call.processId != ::GetCurrentProcessId()) return;
    call.returnCounter = counter;
    call.returnSequence = block.nextSequence++;
    call.result = result;
    call.returned = 1;
}

void CCallLog::Attached(uint32_t nPatched) {
    wchar_t szProgram[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, szProgram, MAX_PATH);
    const Argument args[] = {{nPatched, nullptr, false}, {0, szProgram, true}};
    End(Begin("recorder.Attach", args, 2), 1);
}

void CCallLog::Refuse(const std::string& strWhy) {
    CSharedState& state = CSharedState::Current();
    CSharedState::CLock lock(state);
    if (!lock.Held()) return;
    RecorderLog& log = state.Block().recorder;
    log.refusedProcessId = ::GetCurrentProcessId();
    std::memset(log.refusal, 0, sizeof log.refusal);
    std::strncpy(log.refusal, strWhy.c_str(), sizeof log.refusal - 1);
}

void CCallLog::Stop() { g_bStopped = true; }

}  // namespace Recorder
