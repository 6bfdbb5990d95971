// Writes recorded calls to the recorder log of the stand-ins' block: a record
// as the call begins, completed with its result as it returns.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace Recorder {

// One argument as the log keeps it: its number (pointers and handles as
// their addresses) and, for a string argument, the text it points at.
struct Argument {
    int64_t number = 0;
    const void* pText = nullptr;  // null: no text (not a string, a null pointer, or a resource ordinal)
    bool bWide = false;
};

class CCallLog {
public:
    // Where a begun call's record sits, so that its return completes that
    // record and no other (the log may have been reset meanwhile).
    struct Slot {
        uint32_t index = 0;
        uint32_t sequence = 0;  // 0: the call was not logged
    };

    static Slot Begin(const char* pszFunction, const Argument* pArgs, uint32_t nArgs);
    static void End(const Slot& slot, int64_t result);
    // The recorder's own start in this process: "recorder.Attach", with the
    // number of entries patched and the program's file name.
    static void Attached(uint32_t nPatched);
    // Why the recorder refused to start in this process.
    static void Refuse(const std::string& strWhy);
    // Logs nothing more in this process.
    static void Stop();
};

}  // namespace Recorder
