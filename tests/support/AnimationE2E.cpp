/*
 * Helpers for the animation and progress end-to-end tests: posting mouse and key input to
 * controls, picking a job's control ids, finding a process's progress window or message box, and
 * reading the language text table out of Glossa.dll. CProgramFolder builds a private copy of the
 * program in the temp folder, with its images, libraries and helper executable, minus any named
 * files, so a test can run it with parts taken away. Its destructor deletes that copy, and its
 * constructor first clears any copy a previous test left, retrying while an ended program still
 * holds files. Each suite can point the simulation at its own state file.
 */
#include "support/AnimationE2E.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace AnimationE2E {

void PostClick(HWND hButton) {
    RECT rc{};
    ::GetClientRect(hButton, &rc);
    // Client coordinates of the centre: an 80 by 24 button gives (40, 12).
    const LPARAM centre = MAKELPARAM(rc.right / 2, rc.bottom / 2);
    ::PostMessageW(hButton, WM_MOUSEMOVE, 0, centre);
    ::PostMessageW(hButton, WM_LBUTTONDOWN, MK_LBUTTON, centre);
    ::PostMessageW(hButton, WM_LBUTTONUP, 0, centre);
}

// lParam 1 is a repeat count of one; 0xC0000001 also sets the previous-state and transition bits
// that a real key release carries.
void PostKey(HWND hTarget, UINT vk) {
    ::PostMessageW(hTarget, WM_KEYDOWN, vk, 1);
    ::PostMessageW(hTarget, WM_KEYUP, vk, 0xC0000001);
}

const ControlIds& IdsOf(Sim::Job job) {
    static const ControlIds backup{1000, 1001, 1002, 1003, 1008, 1013, 1014};
    static const ControlIds restore{1004, 1005, 1006, 1007, 1009, 1014, 1016};
    // Any job other than Backup gets the restore set.
    return job == Sim::Job::Backup ? backup : restore;
}

bool UseStateFileOfSuite(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    return Sim::UseStateFile(std::wstring(temp) + L"kestrel-e2e-" + name + L".state");
}

std::vector<Sim::Call> CallsOf(DWORD processId) {
    std::vector<Sim::Call> calls = Sim::ReadCalls();
    // Unlike the agent helpers' version, there is no sequence filter; the erase-remove keeps the
    // log's order.
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [&](const Sim::Call& c) { return c.processId != processId; }),
                calls.end());
    return calls;
}

HWND ProgressWindowOf(DWORD processId, Sim::Job job) {
    return Sim::FindWindowOfProcess(processId, L"#32770", job == Sim::Job::Backup ? L"Backup" : L"Restore");
}

HWND WaitForProgressWindow(const Sim::CProcess& process, Sim::Job job, DWORD timeoutMs) {
    HWND hWnd = nullptr;
    // Stops early if the process ends without the window; then, or on timeout, the result is null.
    Sim::WaitUntil([&] { return (hWnd = ProgressWindowOf(process.Id(), job)) != nullptr || !process.IsRunning(); },
                   timeoutMs);
    return hWnd;
}

std::optional<Sim::MessageBoxInfo> WaitForMessageBox(const Sim::CProcess& process) {
    std::optional<Sim::MessageBoxInfo> box;
    // Empty if no message box of that process appears within kStartTimeoutMs.
    Sim::WaitUntil([&] { return (box = Sim::FindMessageBox(process.Id())).has_value(); }, kStartTimeoutMs);
    return box;
}

const wchar_t** CurrentTextTable() {
    // The altered search path finds the stand-in's own import, the call
    // recorder, beside it in bin rather than beside this test.
    HMODULE hGlossa =
        ::LoadLibraryExW((Sim::BinFolder() + L"\\Glossa.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // A library that cannot load gives a null table, which TextEntry turns into empty strings.
    if (hGlossa == nullptr) return nullptr;
    // Through void* so the compiler accepts the change of function type.
    auto languageType =
        reinterpret_cast<int(__stdcall*)()>(reinterpret_cast<void*>(::GetProcAddress(hGlossa, "LanguageType")));
    auto init = reinterpret_cast<int(__stdcall*)(int, int, const wchar_t***)>(
        reinterpret_cast<void*>(::GetProcAddress(hGlossa, "InitAPStringW")));
    const wchar_t** table = nullptr;
    // The module is never freed, so the table it fills stays mapped for the rest of the test
    // process.
    init(2, languageType(), &table);
    return table;
}

std::wstring TextEntry(const wchar_t** table, int index) {
    // A null table or a null entry both read as the empty string.
    return table != nullptr && table[index] != nullptr ? table[index] : L"";
}

bool MutexExists() {
    // Opening succeeds only while some process holds a mutex of that name; the handle is closed at
    // once so this check does not keep it alive.
    HANDLE h = ::OpenMutexW(SYNCHRONIZE, FALSE, L"Quillon_Animation");
    if (h == nullptr) return false;
    ::CloseHandle(h);
    return true;
}

namespace {

bool CopyTree(const std::wstring& from, const std::wstring& to) {
    // An existing target folder is accepted, so a copy over a partial earlier one proceeds.
    if (!::CreateDirectoryW(to.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    WIN32_FIND_DATAW fd;
    HANDLE hFind = ::FindFirstFileW((from + L"\\*").c_str(), &fd);
    if (hFind == INVALID_HANDLE_VALUE) return false;
    bool bOk = true;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The call comes before "&& bOk", so every entry is still tried after a failure while
            // the result remains false.
            bOk = CopyTree(from + L"\\" + name, to + L"\\" + name) && bOk;
        } else {
            bOk = ::CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE) && bOk;
        }
    } while (::FindNextFileW(hFind, &fd));
    ::FindClose(hFind);
    return bOk;
}

// Depth first: files and subfolders go before the folder itself, whose removal fails quietly if
// anything is still held.
void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW fd;
    HANDLE hFind = ::FindFirstFileW((path + L"\\*").c_str(), &fd);
    if (hFind != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path + L"\\" + name);
            else ::DeleteFileW((path + L"\\" + name).c_str());
        } while (::FindNextFileW(hFind, &fd));
        ::FindClose(hFind);
    }
    ::RemoveDirectoryW(path.c_str());
}

}  // namespace

CProgramFolder::CProgramFolder(const std::wstring& name, const std::vector<std::wstring>& without) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    m_strPath = std::wstring(temp) + L"kestrel-e2e-" + name;
    // A program that has just ended may hold its files for a moment after
    // its process handle is signalled (its image, a picture it was still
    // reading), and a file still held is not deleted: the copy of a previous
    // row goes by retries, not always at the first attempt.
    const bool bGone = Sim::WaitUntil(
        [&] {
            RemoveTree(m_strPath);
            return ::GetFileAttributesW(m_strPath.c_str()) == INVALID_FILE_ATTRIBUTES;
        },
        Sim::kHangGuardMs, 50);
    // If the old copy never goes or the folder cannot be made, the constructor returns without
    // touching m_bReady.
    if (!bGone || !::CreateDirectoryW(m_strPath.c_str(), nullptr)) return;
    const std::wstring bin = Sim::BinFolder();
    m_bReady = CopyTree(bin + L"\\img", m_strPath + L"\\img");
    // The stand-ins import the call recorder: it goes where they go.
    for (const wchar_t* file : {kProgram, L"Kestrel32.dll", L"Glossa.dll", L"CallRecorder.dll", L"KestrelSync.exe"}) {
        // Each result is ANDed in, so one failed copy leaves the folder marked not ready.
        m_bReady = ::CopyFileW((bin + L"\\" + file).c_str(), (m_strPath + L"\\" + file).c_str(), FALSE) && m_bReady;
    }
    for (const std::wstring& file : without) {
        // A name in without that is not present also counts as a failure.
        m_bReady = ::DeleteFileW((m_strPath + L"\\" + file).c_str()) && m_bReady;
    }
}

CProgramFolder::~CProgramFolder() { RemoveTree(m_strPath); }

bool CProgramFolder::Remove(const std::wstring& relative) const {
    const std::wstring path = m_strPath + L"\\" + relative;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // False for a path that was never there; otherwise true only once it is really gone.
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
    else ::DeleteFileW(path.c_str());
    return ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace AnimationE2E
