/*
 * Helpers for the animation end-to-end tests. They find a process's recorded calls, its progress
 * dialog and message box, and check the named mutex. CProgramFolder builds a throwaway program
 * folder in the temp directory from the bin folder's img tree and a fixed file set, then deletes
 * the listed files so a test can run with parts absent; its destructor removes the whole copy.
 * EnableRelay must run before a child starts, because the child inherits WINEDEBUG. CRelayReader
 * then reads the child's stderr log in increments and parses the ":Call " lines of one process.
 */
#include "AnimationE2E.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace AnimationE2E {

// Each suite name gets its own state file in the temp folder, so suites do not share state.
bool UseStateFileOfSuite(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    return Sim::UseStateFile(std::wstring(temp) + L"kestrel-e2e-" + name + L".state");
}

std::vector<Sim::Call> CallsOf(DWORD processId) {
    std::vector<Sim::Call> calls = Sim::ReadCalls();
    // remove_if keeps the remaining calls in the order ReadCalls gave them.
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [&](const Sim::Call& c) { return c.processId != processId; }),
                calls.end());
    return calls;
}

HWND ProgressWindowOf(DWORD processId, Sim::Job job) {
    const wchar_t* title = job == Sim::Job::Backup ? L"Backup" : L"Restore";
    // With a null parent, FindWindowExW continues through top-level windows after hWnd.
    // Same-titled dialogs from other processes are therefore skipped until one owned by processId
    // is found.
    for (HWND hWnd = ::FindWindowW(L"#32770", title); hWnd != nullptr;
         hWnd = ::FindWindowExW(nullptr, hWnd, L"#32770", title)) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(hWnd, &owner);
        if (owner == processId) return hWnd;
    }
    return nullptr;
}

HWND WaitForProgressWindow(const Sim::CProcess& process, Sim::Job job) {
    HWND hWnd = nullptr;
    // The wait ends early if the process exits, and the result is then nullptr, the same as on a
    // timeout.
    Sim::WaitUntil([&] { return (hWnd = ProgressWindowOf(process.Id(), job)) != nullptr || !process.IsRunning(); },
                   kStartTimeoutMs);
    return hWnd;
}

std::optional<Sim::MessageBoxInfo> WaitForMessageBox(const Sim::CProcess& process) {
    std::optional<Sim::MessageBoxInfo> box;
    Sim::WaitUntil([&] { return (box = Sim::FindMessageBox(process.Id())).has_value(); }, kStartTimeoutMs);
    return box;
}

bool MutexExists() {
    // The handle is closed at once so the check itself does not keep the mutex alive.
    HANDLE h = ::OpenMutexW(SYNCHRONIZE, FALSE, L"Quillon_Animation");
    if (h == nullptr) return false;
    ::CloseHandle(h);
    return true;
}

namespace {

bool CopyTree(const std::wstring& from, const std::wstring& to) {
    // An existing target folder is accepted, so the copy merges into it.
    if (!::CreateDirectoryW(to.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    WIN32_FIND_DATAW fd;
    HANDLE hFind = ::FindFirstFileW((from + L"\\*").c_str(), &fd);
    if (hFind == INVALID_HANDLE_VALUE) return false;
    bool bOk = true;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The call comes first in the && so it always runs. One failure clears bOk without
            // stopping the rest of the copy.
            bOk = CopyTree(from + L"\\" + name, to + L"\\" + name) && bOk;
        } else {
            bOk = ::CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE) && bOk;
        }
    } while (::FindNextFileW(hFind, &fd));
    ::FindClose(hFind);
    return bOk;
}

// The walk is depth-first because RemoveDirectoryW fails on a folder that is not empty. Failures
// are ignored, and a missing path is a no-op.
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
    // Leftovers from an earlier run under the same name are removed first. If the folder cannot be
    // created, nothing is copied.
    RemoveTree(m_strPath);
    if (!::CreateDirectoryW(m_strPath.c_str(), nullptr)) return;
    const std::wstring bin = Sim::BinFolder();
    m_bReady = CopyTree(bin + L"\\img", m_strPath + L"\\img");
    // m_bReady ends true only if every copy and every later deletion succeeded.
    for (const wchar_t* file : {kProgram, L"Kestrel32.dll", L"Glossa.dll", L"KestrelSync.exe"}) {
        m_bReady = ::CopyFileW((bin + L"\\" + file).c_str(), (m_strPath + L"\\" + file).c_str(), FALSE) && m_bReady;
    }
    for (const std::wstring& file : without) {
        // Naming a file that was never copied makes the delete fail, which clears m_bReady.
        m_bReady = ::DeleteFileW((m_strPath + L"\\" + file).c_str()) && m_bReady;
    }
}

CProgramFolder::~CProgramFolder() { RemoveTree(m_strPath); }

bool CProgramFolder::Remove(const std::wstring& relative) const {
    const std::wstring path = m_strPath + L"\\" + relative;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
    else ::DeleteFileW(path.c_str());
    // The result is false if the path was absent; otherwise it is true only when the path is gone
    // after the delete.
    return ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// The string size includes the terminating null. The environment change reaches only children
// started after this call.
void EnableRelay(const wchar_t* functions) {
    HKEY hKey = nullptr;
    ::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Debug", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey,
                      nullptr);
    ::RegSetValueExW(hKey, L"RelayInclude", 0, REG_SZ, reinterpret_cast<const BYTE*>(functions),
                     static_cast<DWORD>((wcslen(functions) + 1) * sizeof(wchar_t)));
    ::RegCloseKey(hKey);
    ::SetEnvironmentVariableW(L"WINEDEBUG", L"-all,+pid,+timestamp,+relay");
}

// Only the environment variable is cleared; the RelayInclude registry value stays.
void DisableRelay() { ::SetEnvironmentVariableW(L"WINEDEBUG", nullptr); }

uint32_t RelayCall::Number(size_t i) const {
    if (i >= args.size()) return 0;
    // Arguments are read as hex, so "0021fad0" gives 0x21fad0. A missing index gives 0.
    return static_cast<uint32_t>(std::strtoull(args[i].c_str(), nullptr, 16));
}

// This takes the wide literal after L" and drops escaping backslashes, so L"Z:\\x" becomes Z:\x.
// With no literal the result is empty.
std::string RelayCall::Text(size_t i) const {
    if (i >= args.size()) return {};
    const std::string& arg = args[i];
    const size_t open = arg.find("L\"");
    if (open == std::string::npos) return {};
    std::string text;
    for (size_t k = open + 2; k < arg.size() && arg[k] != '"'; ++k) {
        if (arg[k] == '\\' && k + 1 < arg.size()) ++k;
        text += arg[k];
    }
    return text;
}

namespace {

// "704.972:0124:0128:Call gdiplus.GdipLoadImageFromFile(0021fad0 L"Z:\\x",0021f678) ret=14000523e"
std::optional<RelayCall> ParseLine(const std::string& line) {
    const size_t call = line.find(":Call ");
    if (call == std::string::npos) return std::nullopt;
    RelayCall result;
    unsigned sec = 0, ms = 0, pid = 0;
    // The timestamp "704.972" becomes 704972 ms, and the pid field is read as hex.
    if (std::sscanf(line.c_str(), "%u.%u:%x:", &sec, &ms, &pid) != 3) return std::nullopt;
    result.ms = sec * 1000 + ms;
    result.processId = pid;
    const size_t nameStart = call + 6;
    const size_t open = line.find('(', nameStart);
    if (open == std::string::npos) return std::nullopt;
    result.function = line.substr(nameStart, open - nameStart);
    // Not an entry point: "Call PE DLL (...)", "Call TLS callback (...)".
    if (result.function.find(' ') != std::string::npos) return std::nullopt;
    // Arguments up to the closing parenthesis; strings may hold commas.
    std::string current;
    bool inString = false;
    // Quoted text is copied whole, commas included. An escaped character is copied with its
    // backslash, so an escaped quote does not end the string.
    for (size_t k = open + 1; k < line.size(); ++k) {
        const char c = line[k];
        if (inString) {
            current += c;
            if (c == '\\' && k + 1 < line.size()) current += line[++k];
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
            current += c;
        } else if (c == ',' || c == ')') {
            // "f()" yields no arguments, while "f(a,,b)" yields three with an empty middle one.
            if (!current.empty() || c == ',') result.args.push_back(current);
            current.clear();
            if (c == ')') break;
        } else {
            current += c;
        }
    }
    return result;
}

}  // namespace

CRelayReader::CRelayReader(Start start) {
    const char* unixPath = std::getenv("KESTREL_CHILD_STDERR");
    // Without the variable the path stays empty, and Calls returns only an empty list.
    if (unixPath == nullptr) return;
    // Wine maps the Unix root to drive Z:.
    m_path = std::string("Z:") + unixPath;
    std::replace(m_path.begin(), m_path.end(), '/', '\\');
    // Unless kFromStart is given, reading begins at the log's current end, so only later lines are
    // seen.
    if (start == kFromStart) return;
    std::ifstream log(m_path, std::ios::binary | std::ios::ate);
    if (log) m_offset = static_cast<uint64_t>(log.tellg());
}

const std::vector<RelayCall>& CRelayReader::Calls() {
    if (m_path.empty()) return m_calls;
    std::ifstream log(m_path, std::ios::binary);
    if (!log) return m_calls;
    log.seekg(static_cast<std::streamoff>(m_offset));
    std::string chunk((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    m_offset += chunk.size();
    // m_partial holds an unfinished last line until its newline arrives, so a line still being
    // written is never parsed half.
    m_partial += chunk;
    size_t start = 0;
    for (size_t end; (end = m_partial.find('\n', start)) != std::string::npos; start = end + 1) {
        std::optional<RelayCall> call = ParseLine(m_partial.substr(start, end - start));
        // Calls accumulate across invocations, and the returned reference grows with them.
        if (call && call->processId == m_processId) m_calls.push_back(std::move(*call));
    }
    m_partial.erase(0, start);
    return m_calls;
}

// This first reads any new lines, then returns copies of the matching accumulated calls.
std::vector<RelayCall> CRelayReader::Calls(const char* function) {
    std::vector<RelayCall> calls;
    for (const RelayCall& c : Calls()) {
        if (c.function == function) calls.push_back(c);
    }
    return calls;
}

}  // namespace AnimationE2E
