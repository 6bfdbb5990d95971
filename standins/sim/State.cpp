// The simulator's access to the stand-ins' shared block: scripting, the logs,
// and their readable form.
#include <cstdio>
#include <cstring>

#include "sim/Sim.h"
#include "state/SharedState.h"

namespace Sim {

using Standin::CSharedState;
using Standin::StateBlock;

namespace {

// Runs a change of the block under its lock; false if the lock was not had.
template <class Change>
bool Modify(Change change) {
    // CSharedState::Current() is this process's one block, mapped or private. The lock waits for a
    // bounded time; if it was not had, the change is skipped and false is returned, which the
    // setters declared void drop without telling their caller.
    CSharedState& state = CSharedState::Current();
    CSharedState::CLock lock(state);
    if (!lock.Held()) return false;
    change(state.Block());
    return true;
}

template <class Read>
auto ReadLocked(Read read) {
    // Unlike Modify, the read goes ahead even if the lock was not had, so it may see a block that
    // another process is part-way through writing. Every count read from it is therefore clamped
    // before it indexes an array.
    CSharedState& state = CSharedState::Current();
    CSharedState::CLock lock(state);
    return read(state.Block());
}

// The block is shared: its counts are clamped to what the arrays hold
// before anything is read by them.
uint32_t Clamped(uint32_t count, uint32_t capacity) { return count < capacity ? count : capacity; }

// One of the block's logs in readable form: each record's stamp (sequence,
// process, time) copied, the rest by fill.
template <class Out, class Record, size_t N, class Fill>
std::vector<Out> ReadLog(const Record (&log)[N], uint32_t count, uint32_t overflow, bool* overflowed, Fill fill) {
    std::vector<Out> out;
    // A count that has grown past the array, e.g. 300 against a capacity of 256, reads only the
    // 256 records the array holds.
    const uint32_t n = Clamped(count, static_cast<uint32_t>(N));
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        Out item;
        item.sequence = log[i].sequence;
        item.processId = log[i].processId;
        item.tick = log[i].tick;
        fill(log[i], item);
        out.push_back(std::move(item));
    }
    // The overflow flag is set by the appender once the log is full. Only the Clear functions or
    // Reset clear it, so it stays set across reads.
    if (overflowed) *overflowed = overflow != 0;
    return out;
}

bool IsLetter(char letter) { return letter >= 'A' && letter <= 'Z'; }

// Output longer than 511 characters is cut short; vsnprintf still ends the buffer with a NUL, so
// the returned string is always terminated.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Printable ASCII is kept as it is. Quotes, backslashes and every other byte become \xNN, so a NUL
// or an unterminated list shows up: "C" followed by a zero byte reads as "C\x00".
std::string Quoted(const std::string& bytes) {
    std::string text = "\"";
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
            text += static_cast<char>(c);
        else
            text += Format("\\x%02X", c);
    }
    return text + "\"";
}

std::string Letter(int64_t value) {
    // A printable value shows as a character, the rest as a number: 67 gives 'C', 0 gives 0, 300
    // gives 300.
    if (value >= 0x20 && value < 0x7F) return Format("'%c'", static_cast<char>(value));
    return Format("%lld", static_cast<long long>(value));
}

// Negative values print as their 64-bit two's complement, e.g. -1 gives 0xFFFFFFFFFFFFFFFF.
std::string Hex(int64_t value) { return Format("0x%llX", static_cast<unsigned long long>(value)); }

}  // namespace

std::wstring StateFilePath() { return CSharedState::Current().Path(); }

bool UseStateFile(const std::wstring& path) {
    // The variable is set before the file is opened, so programs started later inherit the path
    // even when mapping fails. In that case Open falls back to a private block and returns false.
    SetEnvironmentVariableW(Standin::kStateFileVariable, path.c_str());
    return CSharedState::Current().Open(path);
}

bool Reset() {
    CSharedState& state = CSharedState::Current();
    CSharedState::CLock lock(state);
    // Without the lock, Reset leaves the block untouched, and false is returned.
    state.Reset(lock);
    return lock.Held();
}

Script ReadScript() {
    return ReadLocked([](const StateBlock& block) {
        Script script;
        const Standin::EngineScript& engine = block.engine;
        script.percent = engine.percent;
        script.failed = engine.failed != 0;
        script.hangs = engine.hangs;
        // storedLength comes from the shared block and may exceed the array, so it is clamped
        // first.
        const uint32_t length = Clamped(engine.storedLength, Standin::kListBytes);
        script.storedList.assign(reinterpret_cast<const char*>(engine.storedList), length);
        // A list that fills every byte has no room for a terminator, so it reads as unterminated
        // even if the flag is set.
        script.storedTerminated = engine.storedTerminated != 0 && length < Standin::kListBytes;
        // In plausible mode offerAnswer stays nullopt, whatever value the block holds.
        if (engine.offerMode == Standin::kOfferFixed) script.offerAnswer = engine.offerAnswer;
        std::memcpy(script.admit, block.device.admit, sizeof script.admit);
        std::memcpy(script.reports, block.device.reports, sizeof script.reports);
        script.language = block.glossa.language;
        script.nullTextTable = block.glossa.nullTable != 0;
        return script;
    });
}

void SetPercent(int32_t percent) {
    Modify([&](StateBlock& block) { block.engine.percent = percent; });
}

void SetFailed(bool failed) {
    Modify([&](StateBlock& block) { block.engine.failed = failed ? 1 : 0; });
}

void SetHangs(uint8_t hangs, Standin::HangRelease release) {
    Modify([&](StateBlock& block) {
        block.engine.hangs = hangs;
        block.engine.hangRelease = release;
    });
}

namespace {

bool StoreList(std::string_view bytes, bool terminated) {
    return Modify([&](StateBlock& block) {
        Standin::EngineScript& engine = block.engine;
        // Zeroing first clears the bytes of an earlier, longer list: storing "CD" after "CDEF"
        // leaves no stale 'E' or 'F'. Callers have already checked that bytes fits the array.
        std::memset(engine.storedList, 0, sizeof engine.storedList);
        std::memcpy(engine.storedList, bytes.data(), bytes.size());
        engine.storedLength = static_cast<uint32_t>(bytes.size());
        engine.storedTerminated = terminated ? 1 : 0;
    });
}

}  // namespace

bool SetStoredList(std::string_view letters) {
    // The terminator needs a byte of its own, so size must stay below kListBytes: 25 letters are
    // accepted, 26 refused.
    if (letters.size() >= Standin::kListBytes) return false;
    return StoreList(letters, true);
}

bool SetStoredListRaw(std::string_view bytes) {
    // Raw bytes may fill the whole array, since no terminator is written after them.
    if (bytes.size() > Standin::kListBytes) return false;
    return StoreList(bytes, false);
}

void SetOfferAnswer(std::optional<int32_t> answer) {
    Modify([&](StateBlock& block) {
        // Choosing plausible also zeroes offerAnswer, so a later fixed answer starts from a known
        // value.
        block.engine.offerMode = answer ? Standin::kOfferFixed : Standin::kOfferPlausible;
        block.engine.offerAnswer = answer.value_or(0);
    });
}

bool SetAdmit(char letter, int32_t answer) {
    // Anything outside 'A' to 'Z', lowercase included, returns false before the lock is taken and
    // leaves the block alone.
    return IsLetter(letter) && Modify([&](StateBlock& block) { block.device.admit[letter - 'A'] = answer; });
}

bool SetReports(char letter, int32_t answer) {
    return IsLetter(letter) && Modify([&](StateBlock& block) { block.device.reports[letter - 'A'] = answer; });
}

void SetLanguage(int32_t language) {
    Modify([&](StateBlock& block) { block.glossa.language = language; });
}

void SetNullTextTable(bool on) {
    Modify([&](StateBlock& block) { block.glossa.nullTable = on ? 1 : 0; });
}

void SetTexts(Standin::TextsMode mode) {
    Modify([&](StateBlock& block) { block.glossa.texts = mode; });
}

std::vector<Call> ReadCalls(bool* overflowed) {
    return ReadLocked([&](const StateBlock& block) {
        return ReadLog<Call>(block.calls, block.callCount, block.callOverflow, overflowed,
                             [](const Standin::CallRecord& record, Call& call) {
                                 call.threadId = record.threadId;
                                 // The library number is cast without a check; Describe prints any
                                 // value it does not know as a plain number.
                                 call.library = static_cast<Library>(record.library);
                                 call.entry = record.entry;
                                 call.args.assign(record.args,
                                                  record.args + Clamped(record.argCount, Standin::kMaxArgs));
                                 call.result = record.result;
                                 call.returned = record.returned != 0;
                                 // Without a list, call.list stays empty. Describe then prints
                                 // null for ordinals 5 and 6.
                                 if (record.hasList) {
                                     call.list = std::string(reinterpret_cast<const char*>(record.list),
                                                             Clamped(record.listLength, Standin::kListBytes));
                                     call.listTerminated = record.listTerminated != 0;
                                 }
                             });
    });
}

std::vector<ReceivedMessage> ReadMessages(bool* overflowed) {
    return ReadLocked([&](const StateBlock& block) {
        return ReadLog<ReceivedMessage>(block.messages, block.messageCount, block.messageOverflow, overflowed,
                                        [](const Standin::MessageRecord& record, ReceivedMessage& message) {
                                            message.message = record.message;
                                            // strnlen bounds the name, so a name filling all
                                            // kNameBytes with no NUL still stops at the array's
                                            // end.
                                            message.name.assign(record.name, strnlen(record.name, Standin::kNameBytes));
                                            message.wParam = record.wParam;
                                            message.lParam = record.lParam;
                                            // The record holds the handle as an integer; it is
                                            // widened through uintptr_t before it becomes an HWND.
                                            message.window =
                                                reinterpret_cast<HWND>(static_cast<uintptr_t>(record.window));
                                        });
    });
}

std::vector<SyncEvent> ReadSyncEvents(bool* overflowed) {
    return ReadLocked([&](const StateBlock& block) {
        return ReadLog<SyncEvent>(block.sync, block.syncCount, block.syncOverflow, overflowed,
                                  [](const Standin::SyncRecord& record, SyncEvent& event) {
                                      // Any kind other than Close or StarterGone, including a
                                      // value that is not known, is read as Start.
                                      switch (static_cast<Standin::SyncKind>(record.kind)) {
                                      case Standin::SyncKind::Close:
                                          event.kind = SyncEvent::Kind::Close;
                                          break;
                                      case Standin::SyncKind::StarterGone:
                                          event.kind = SyncEvent::Kind::StarterGone;
                                          break;
                                      default:
                                          event.kind = SyncEvent::Kind::Start;
                                          break;
                                      }
                                      // Without a recorded show command, showCommand stays empty
                                      // and Describe prints "no show command".
                                      if (record.hasShowCommand) event.showCommand = record.showCommand;
                                      event.wParam = record.wParam;
                                      event.lParam = record.lParam;
                                  });
    });
}

void ClearCalls() {
    Modify([](StateBlock& block) {
        // Only the count and flag are reset. nextSequence is not, so records appended after a
        // clear go on numbering from where the log left off.
        block.callCount = 0;
        block.callOverflow = 0;
    });
}

void ClearMessages() {
    Modify([](StateBlock& block) {
        block.messageCount = 0;
        block.messageOverflow = 0;
    });
}

void ClearSyncEvents() {
    Modify([](StateBlock& block) {
        block.syncCount = 0;
        block.syncOverflow = 0;
    });
}

std::string Describe(const Call& call) {
    std::string head = Format("#%u pid %u ", call.sequence, call.processId);
    // A missing argument reads as 0, so a short record still formats.
    auto arg = [&](size_t i) { return i < call.args.size() ? call.args[i] : 0; };
    std::string listText;
    if (call.list) {
        listText = Quoted(*call.list);
        if (!call.listTerminated) listText += ", no terminator";
    }
    switch (call.library) {
    case Library::Kestrel32:
        head += Format("Kestrel32 ord %d ", call.entry);
        // A record marked returned is the second entry a hung call leaves: it shows only the
        // result the call returned once released.
        if (call.returned) return head + Format("returned %d after a hang", call.result);
        switch (call.entry) {
        case 4:
            // Ordinal 4 returns a list byte by index. A nonzero result is also shown as a
            // character, e.g. (0) -> 67 'C'; 0 past the end shows the number only.
            return head + Format("(%lld) -> %d", static_cast<long long>(arg(0)), call.result) +
                   (call.result ? " " + Letter(call.result) : "");
        case 5:
            return head + "(" + (call.list ? listText : "null") + Format(") -> %d", call.result);
        case 6:
            if (!call.list) return head + Format("(null) -> %d", call.result);
            return head + Format("(buffer) -> %d, wrote ", call.result) + listText;
        default:
            return head + Format("() -> %d", call.result);
        }
    case Library::KestrelSDK:
        // The first argument is the drive letter, shown by Letter: 67 reads as 'C'.
        return head + Format("KestrelSDK ord %d (", call.entry) + Letter(arg(0)) + Format(") -> %d", call.result);
    case Library::Glossa:
        switch (call.entry) {
        case Standin::kLanguageType:
            return head + "Glossa LanguageType () -> " + Hex(call.result);
        case Standin::kInitAPStringW:
            // The table pointer, argument 2, prints as null when zero, so a caller passing no
            // table is visible at a glance.
            return head + Format("Glossa InitAPStringW (%lld, ", static_cast<long long>(arg(0))) + Hex(arg(1)) + ", " +
                   (arg(2) ? Hex(arg(2)) : std::string("null")) + Format(") -> %d", call.result);
        case Standin::kTerminateAPStringW:
            return head + "Glossa TerminateAPStringW (" + (arg(0) ? Hex(arg(0)) : std::string("null")) +
                   Format(") -> %d", call.result);
        default:
            break;
        }
        // Glossa entries not handled above fall through, as does an unknown library, to the
        // generic line below.
        break;
    }
    return head + Format("library %u entry %d -> %d", static_cast<unsigned>(call.library), call.entry, call.result);
}

std::string Describe(const ReceivedMessage& message) {
    // An empty name, as for a message that was not registered by name, prints as "?". The id
    // prints in hex, padded to at least four digits.
    return Format("#%u pid %u %s (0x%04X) wParam %lld lParam %lld", message.sequence, message.processId,
                  message.name.empty() ? "?" : message.name.c_str(), message.message,
                  static_cast<long long>(message.wParam), static_cast<long long>(message.lParam));
}

std::string Describe(const SyncEvent& event) {
    std::string head = Format("#%u pid %u ", event.sequence, event.processId);
    switch (event.kind) {
    case SyncEvent::Kind::Start:
        return head + (event.showCommand ? Format("started, show command %d", *event.showCommand)
                                         : std::string("started, no show command"));
    case SyncEvent::Kind::Close:
        return head + Format("WM_CLOSE (%lld, %lld)", static_cast<long long>(event.wParam),
                             static_cast<long long>(event.lParam));
    case SyncEvent::Kind::StarterGone:
        return head + "ended: the process that started it ended";
    }
    // Reached only for a kind value outside the enum, which yields the stamp alone.
    return head;
}

}  // namespace Sim
