// Finding the top-level windows of one process: the programs' dialogs share
// their class and titles with whatever else runs in the session, a second
// instance's or the simulator's own.
#include <cwchar>
#include <vector>

#include "sim/Sim.h"

namespace Sim {

namespace {

struct WindowSearch {
    DWORD processId;
    const wchar_t* className;
    const wchar_t* title;
    bool bFirstOnly;
    std::vector<HWND> found;
};

bool HasClass(HWND hwnd, const wchar_t* className) {
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 256);
    return _wcsicmp(name, className) == 0;
}

// InternalGetWindowText sends nothing: a window of this process whose thread
// is busy cannot hold the search, as it cannot hold FindWindow.
bool HasTitle(HWND hwnd, const wchar_t* title) {
    const size_t length = wcslen(title);
    std::vector<wchar_t> text(length + 2);
    const int n = InternalGetWindowText(hwnd, text.data(), static_cast<int>(text.size()));
    return n >= 0 && static_cast<size_t>(n) == length && _wcsicmp(text.data(), title) == 0;
}

BOOL CALLBACK ExamineTopLevel(HWND hwnd, LPARAM lParam) {
    WindowSearch& search = *reinterpret_cast<WindowSearch*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (search.processId && owner != search.processId) return TRUE;
    if (search.className && !HasClass(hwnd, search.className)) return TRUE;
    if (search.title && !HasTitle(hwnd, search.title)) return TRUE;
    search.found.push_back(hwnd);
    return !search.bFirstOnly;
}

std::vector<HWND> Search(DWORD processId, const wchar_t* className, const wchar_t* title, bool bFirstOnly) {
    WindowSearch search{processId, className, title, bFirstOnly, {}};
    EnumWindows(ExamineTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

std::vector<HWND> WindowsOfProcess(DWORD processId, const wchar_t* className, const wchar_t* title) {
    return Search(processId, className, title, false);
}

HWND FindWindowOfProcess(DWORD processId, const wchar_t* className, const wchar_t* title) {
    const std::vector<HWND> found = Search(processId, className, title, true);
    return found.empty() ? nullptr : found.front();
}

}  // namespace Sim
