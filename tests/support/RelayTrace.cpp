/*
 * Switches Wine's relay trace on for child programs through the per-user Wine debug key and the
 * inherited WINEDEBUG variable, and reads that trace back from the stderr file named by
 * KESTREL_CHILD_STDERR. CRelayReader keeps a byte offset into the file and an unfinished trailing
 * line, so each Calls() parses only what was appended since the previous call. Call lines of the
 * followed process become RelayCall records, and later Ret lines fill in their return values.
 * Follow must be called before the calls of interest are read, because lines of other processes
 * are dropped as they are parsed.
 */
#include "support/RelayTrace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace E2E {

namespace {

// The byte count includes the terminating wide NUL, as a REG_SZ value stores it.
void SetDebugValue(HKEY hKey, const wchar_t* name, const wchar_t* value) {
    ::RegSetValueExW(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                     static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
}

// What the programs started from now on trace: empty while the relay is off.
std::wstring g_strRelayed;

}  // namespace

void EnableRelay(const wchar_t* functions) {
    HKEY hKey = nullptr;
    ::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Debug", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey,
                      nullptr);
    // DisableRelay leaves these registry values in place; it only removes WINEDEBUG from what
    // later children inherit.
    SetDebugValue(hKey, L"RelayInclude", functions);
    // Wine's default list of callers left out, but for user32: what user32
    // itself calls in win32u (its modal dialog loop's calls) is traced too.
    SetDebugValue(hKey, L"RelayFromExclude", L"winex11.drv;winemac.drv;gdi32;advapi32;kernel32");
    ::RegCloseKey(hKey);
    ::SetEnvironmentVariableW(L"WINEDEBUG", L"-all,+pid,+timestamp,+relay");
    g_strRelayed = functions;
}

void DisableRelay() {
    ::SetEnvironmentVariableW(L"WINEDEBUG", nullptr);
    g_strRelayed.clear();
}

// Splits the stored list at ';' and compares each piece whole, so "gdiplus.Gdip" does not match
// "gdiplus.GdipLoadImageFromFile". The name is widened byte by byte, which suits ASCII names. With
// the relay off the list is empty: the loop runs once on an empty piece, which only an empty name
// matches.
bool IsRelayed(const char* function) {
    const std::wstring wanted(function, function + std::strlen(function));
    for (size_t start = 0; start <= g_strRelayed.size();) {
        size_t end = g_strRelayed.find(L';', start);
        if (end == std::wstring::npos) end = g_strRelayed.size();
        if (g_strRelayed.compare(start, end - start, wanted) == 0) return true;
        start = end + 1;
    }
    return false;
}

uint32_t RelayCall::Number(size_t i) const {
    if (i >= args.size()) return 0;
    // Reads the argument as hex and keeps the low 32 bits, so "ffffffff00000005" gives 5. A
    // missing index or text that is not hex gives 0.
    return static_cast<uint32_t>(std::strtoull(args[i].c_str(), nullptr, 16));
}

std::string RelayCall::Text(size_t i) const {
    if (i >= args.size()) return {};
    const std::string& arg = args[i];
    const size_t open = arg.find('"');
    if (open == std::string::npos) return {};
    std::string text;
    // Starts after the first quote, so an L prefix is skipped, and stops at the next unescaped
    // quote. A backslash keeps the character after it, so "Z:\\x" reads as Z:\x.
    for (size_t k = open + 1; k < arg.size() && arg[k] != '"'; ++k) {
        if (arg[k] == '\\' && k + 1 < arg.size()) ++k;
        text += arg[k];
    }
    return text;
}

namespace {

// Every relay line opens with "seconds.milliseconds:process:thread:".
struct RelayStamp {
    unsigned sec = 0, ms = 0, pid = 0, tid = 0;
};
std::optional<RelayStamp> ParseStamp(const std::string& line) {
    RelayStamp stamp;
    // %x reads the process and thread ids as hex, as Wine prints them. A line without all four
    // fields is not a trace line.
    if (std::sscanf(line.c_str(), "%u.%u:%x:%x:", &stamp.sec, &stamp.ms, &stamp.pid, &stamp.tid) != 4)
        return std::nullopt;
    return stamp;
}

// "704.972:0124:0128:Ret  gdiplus.GdipLoadImageFromFile() retval=00000000 ret=14000550e"
struct RelayReturn {
    DWORD processId = 0;
    DWORD threadId = 0;
    std::string function;
    uint64_t retval = 0;
};

std::optional<RelayReturn> ParseReturn(const std::string& line) {
    // The name runs from just after ":Ret  " (two spaces) up to "()", and the value after "
    // retval=" is read as hex.
    const size_t ret = line.find(":Ret  ");
    if (ret == std::string::npos) return std::nullopt;
    const std::optional<RelayStamp> stamp = ParseStamp(line);
    if (!stamp) return std::nullopt;
    RelayReturn result;
    result.processId = stamp->pid;
    result.threadId = stamp->tid;
    const size_t nameStart = ret + 6;
    const size_t close = line.find("()", nameStart);
    const size_t value = line.find(" retval=", nameStart);
    if (close == std::string::npos || value == std::string::npos) return std::nullopt;
    result.function = line.substr(nameStart, close - nameStart);
    result.retval = std::strtoull(line.c_str() + value + 8, nullptr, 16);
    return result;
}

// "704.972:0124:0128:Call gdiplus.GdipLoadImageFromFile(0021fad0 L"Z:\\x",0021f678) ret=14000523e"
std::optional<RelayCall> ParseLine(const std::string& line) {
    const size_t call = line.find(":Call ");
    if (call == std::string::npos) return std::nullopt;
    const std::optional<RelayStamp> stamp = ParseStamp(line);
    if (!stamp) return std::nullopt;
    RelayCall result;
    // Folds seconds and milliseconds into one count: "704.972" gives 704972.
    result.ms = stamp->sec * 1000 + stamp->ms;
    result.processId = stamp->pid;
    result.threadId = stamp->tid;
    const size_t nameStart = call + 6;
    const size_t open = line.find('(', nameStart);
    if (open == std::string::npos) return std::nullopt;
    result.function = line.substr(nameStart, open - nameStart);
    // Not an entry point: "Call PE DLL (...)", "Call TLS callback (...)".
    if (result.function.find(' ') != std::string::npos) return std::nullopt;
    // Arguments up to the closing parenthesis; strings may hold commas.
    std::string current;
    bool inString = false;
    // Tracks whether it is inside a quoted string, so commas and parentheses there stay part of
    // the argument. Outside a string, a comma or ')' ends an argument. An empty argument is kept
    // before a comma but not before ')', so "f()" has no arguments and "f(,1)" has "" and "1".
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
    if (unixPath == nullptr) return;
    // Wine maps the Unix root to drive Z:.
    m_path = std::string("Z:") + unixPath;
    std::replace(m_path.begin(), m_path.end(), '/', '\\');
    if (start == kFromStart) return;
    // For kFromNow the offset is the file's current end, found by opening at the end and asking
    // tellg, so lines written before the reader existed are skipped. If the file cannot be opened
    // the offset stays 0.
    std::ifstream log(m_path, std::ios::binary | std::ios::ate);
    if (log) m_offset = static_cast<uint64_t>(log.tellg());
}

const std::vector<RelayCall>& CRelayReader::Calls() {
    if (m_path.empty()) return m_calls;
    std::ifstream log(m_path, std::ios::binary);
    if (!log) return m_calls;
    log.seekg(static_cast<std::streamoff>(m_offset));
    // Reads everything appended since m_offset. A line that no '\n' ends yet stays in m_partial
    // until a later call completes it.
    std::string chunk((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    m_offset += chunk.size();
    m_partial += chunk;
    size_t start = 0;
    for (size_t end; (end = m_partial.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = m_partial.substr(start, end - start);
        if (std::optional<RelayCall> call = ParseLine(line)) {
            // Calls of other processes are dropped here and never read again, because the offset
            // has already moved past them.
            if (call->processId == m_processId) m_calls.push_back(std::move(*call));
        } else if (std::optional<RelayReturn> ret = ParseReturn(line)) {
            // The latest call of that function on that thread still open.
            for (auto it = m_calls.rbegin(); ret->processId == m_processId && it != m_calls.rend(); ++it) {
                // A return value of 0 still marks the call as answered, since retval is an
                // optional and not a number.
                if (it->threadId == ret->threadId && it->function == ret->function && !it->retval) {
                    it->retval = ret->retval;
                    break;
                }
            }
        }
    }
    // Drops the complete lines just parsed and keeps only the unfinished tail.
    m_partial.erase(0, start);
    return m_calls;
}

// Refreshes through Calls() and copies the matches, so the returned list does not change as the
// reader reads on.
std::vector<RelayCall> CRelayReader::Calls(const char* function) {
    std::vector<RelayCall> calls;
    for (const RelayCall& c : Calls()) {
        if (c.function == function) calls.push_back(c);
    }
    return calls;
}

}  // namespace E2E
