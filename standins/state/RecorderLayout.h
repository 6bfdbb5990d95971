// The call recorder's log in the stand-ins' block: the platform calls that a
// recorded program made through its own import table. Part of the block that
// 32- and 64-bit processes map alike: fixed widths, offsets pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Standin {

inline constexpr uint32_t kRecordedArgs = 10;   // numbers kept of a call; later ones are counted only
inline constexpr uint32_t kFunctionBytes = 40;  // "gdiplus.GdipLoadImageFromFile", NUL-terminated
inline constexpr uint32_t kTextBytes = 512;     // the texts of one call's string arguments
inline constexpr uint32_t kRecorderNoteBytes = 256;
inline constexpr uint32_t kRecordedCallCapacity = 8192;

// One call: written when it begins, completed when it returns, so that a call
// still under way (a hung picture load) reads as one without a result.
struct RecordedCall {
    uint32_t sequence;  // the call's place among all the block's records
    uint32_t processId;
    uint32_t threadId;
    uint32_t argCount;        // the function's arguments; the first kRecordedArgs are kept
    int64_t startCounter;     // QueryPerformanceCounter as the call began
    int64_t returnCounter;    // and as it returned
    uint32_t returnSequence;  // taken from the same sequence as it returned
    uint32_t returned;        // non-zero once the call has returned
    int64_t result;           // pointers and handles as their addresses; 0 for a void function
    int64_t args[kRecordedArgs];
    uint16_t textMask;  // bit i: argument i was a string, and its text is in texts
    uint16_t textCut;   // bit i: its text did not fit and was cut short
    uint32_t reserved;
    char function[kFunctionBytes];  // "user32.EndDialog"
    // The texts of the arguments in textMask, in argument order, each UTF-8
    // and NUL-terminated.
    char texts[kTextBytes];
};

struct RecorderLog {
    uint32_t count;
    uint32_t overflow;  // a call came when the log was full: calls are missing
    // The last process whose recorder refused to start, and why (UTF-8):
    // a function it was asked to record that the program does not import.
    uint32_t refusedProcessId;
    // Records that a recorder could not write because it could not take the
    // block's lock in time: counted without the lock (interlocked), since
    // the lock is what failed. A reader that finds any has lost calls.
    uint32_t dropped;
    char refusal[kRecorderNoteBytes];
    RecordedCall calls[kRecordedCallCapacity];
};

static_assert(sizeof(RecordedCall) == 688);
static_assert(offsetof(RecordedCall, startCounter) == 16);
static_assert(offsetof(RecordedCall, result) == 40);
static_assert(offsetof(RecordedCall, args) == 48);
static_assert(offsetof(RecordedCall, textMask) == 128);
static_assert(offsetof(RecordedCall, function) == 136);
static_assert(offsetof(RecordedCall, texts) == 176);
static_assert(offsetof(RecorderLog, dropped) == 12);
static_assert(offsetof(RecorderLog, calls) == 272);
static_assert(sizeof(RecorderLog) == 272 + 688 * kRecordedCallCapacity);

}  // namespace Standin
