// The functions the recorder can record, each with a typed wrapper of its
// own: a 32-bit __stdcall callee pops its own arguments, so only a wrapper of
// the function's exact type can stand in its place.
#pragma once

#include <string>

namespace Recorder {

struct Wrapper {
    const char* pszDll;       // "user32"
    const char* pszFunction;  // "EndDialog"
    const char* pszName;      // "user32.EndDialog", as the log names it
    void* pEntry;             // what the import table's slot is pointed at
    void** ppReal;            // where the wrapper finds the function it stands for
};

// The wrapper for "dll.Function", or null when there is none.
const Wrapper* FindWrapper(const std::string& strName);

}  // namespace Recorder
