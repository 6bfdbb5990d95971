// The recorder's start in a process: it reads which functions to record and
// points the program's import table at their wrappers, before the program's
// own start-up runs (its static initialisers register window messages).
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "recorder/CallLog.h"
#include "recorder/ImportTable.h"
#include "recorder/Recorder.h"
#include "recorder/Wrappers.h"

namespace {

int g_nPatched = 0;

std::wstring Variable(const wchar_t* pszName) {
    std::wstring value(256, L'\0');
    DWORD n = ::GetEnvironmentVariableW(pszName, &value[0], static_cast<DWORD>(value.size()));
    if (n >= value.size()) {
        value.resize(n);
        n = ::GetEnvironmentVariableW(pszName, &value[0], static_cast<DWORD>(value.size()));
    }
    value.resize(n < value.size() ? n : 0);
    return value;
}

// "user32.EndDialog;gdiplus.GdipLoadImageFromFile": the names are ASCII.
// A name given twice counts once: patched twice, its wrapper would take
// itself for the real function.
std::vector<std::string> Names(const std::wstring& list) {
    std::vector<std::string> names;
    std::string name;
    for (size_t i = 0; i <= list.size(); ++i) {
        if (i == list.size() || list[i] == L';') {
            if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
            name.clear();
        } else if (list[i] != L' ') {
            name += static_cast<char>(list[i]);
        }
    }
    return names;
}

std::string ProgramName() {
    char szPath[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    const std::string path = szPath;
    return path.substr(path.find_last_of("\\/") + 1);
}

// Refuses loudly: the log says why, and so does the program's stderr for
// whoever started it by hand.
bool Refuse(const std::string& strWhy) {
    Recorder::CCallLog::Refuse(strWhy);
    const std::string line = "call recorder: " + strWhy + "\n";
    DWORD written = 0;
    HANDLE hErr = ::GetStdHandle(STD_ERROR_HANDLE);
    if (hErr != nullptr && hErr != INVALID_HANDLE_VALUE) {
        ::WriteFile(hErr, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
    ::OutputDebugStringA(line.c_str());
    return false;
}

bool Attach() {
    const std::vector<std::string> names = Names(Variable(Recorder::kFunctionsVariable));
    if (names.empty()) return true;

    // Every name is checked before anything is patched: a refusal leaves the
    // program as the loader made it.
    const Recorder::CImportTable table;
    struct Patch {
        const Recorder::Wrapper* pWrapper;
        std::vector<void**> slots;
    };
    std::vector<Patch> patches;
    for (const std::string& name : names) {
        const Recorder::Wrapper* pWrapper = Recorder::FindWrapper(name);
        if (pWrapper == nullptr) return Refuse("no wrapper for " + name + " (" + ProgramName() + ")");
        std::vector<void**> slots = table.Find(pWrapper->pszDll, pWrapper->pszFunction);
        if (slots.empty()) return Refuse(ProgramName() + " does not import " + name + " by name");
        patches.push_back({pWrapper, std::move(slots)});
    }
    for (const Patch& patch : patches) {
        *patch.pWrapper->ppReal = *patch.slots.front();
        for (void** pSlot : patch.slots) {
            if (Recorder::CImportTable::Replace(pSlot, patch.pWrapper->pEntry) == nullptr) {
                return Refuse("the import table of " + ProgramName() + " could not be written");
            }
            ++g_nPatched;
        }
    }
    Recorder::CCallLog::Attached(static_cast<uint32_t>(g_nPatched));
    return true;
}

}  // namespace

extern "C" __declspec(dllexport) int KestrelRecorderPatched(void) { return g_nPatched; }

// pReserved is null when a process loads the recorder later, through
// LoadLibrary (a test loading a stand-in to call it): the program's start-up
// has run by then, and the process did not ask to be recorded.
extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD reason, LPVOID pReserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        ::DisableThreadLibraryCalls(hInstance);
        return pReserved == nullptr || Attach() ? TRUE : FALSE;
    }
    // The block is unmapped after this: calls made while the process ends go
    // unrecorded.
    if (reason == DLL_PROCESS_DETACH) Recorder::CCallLog::Stop();
    return TRUE;
}
