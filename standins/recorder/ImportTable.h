// The import table of the process's program (its .exe): the slots the loader
// filled with the addresses of the functions it imports by name.
#pragma once

#include <windows.h>

#include <vector>

namespace Recorder {

class CImportTable {
public:
    CImportTable();
    // The slots of a function imported by name from a DLL ("user32",
    // "gdiplus": the name without ".dll", any case); none if the program does
    // not import it so. A function imported by ordinal has no name to find.
    // Usually one slot; a linker may list a DLL twice.
    std::vector<void**> Find(const char* pszDll, const char* pszFunction) const;
    // Puts pNew into the slot; returns what the loader had put there, or
    // null if the slot could not be made writable.
    static void* Replace(void** pSlot, void* pNew);

private:
    BYTE* m_pBase;
    const IMAGE_IMPORT_DESCRIPTOR* m_pFirst = nullptr;
};

}  // namespace Recorder
