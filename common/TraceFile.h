// The programs' optional trace files: a program appends one line per event to
// the file that an environment variable names, prefixed with its process id.
// Without the variable nothing is written, and tracing never changes what a
// program does.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Gdi.h"

namespace Kestrel {

class CTraceFile {
public:
    // The variable is read once, here.
    explicit CTraceFile(const char* pszVariable) {
        const DWORD n = ::GetEnvironmentVariableA(pszVariable, m_szPath, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) m_szPath[0] = '\0';
    }

    bool IsOn() const { return m_szPath[0] != '\0'; }

    void WriteV(const char* format, va_list args) const {
        if (!IsOn()) return;
        char szLine[512];
        const int nPrefix = std::snprintf(szLine, sizeof(szLine), "%lu ", ::GetCurrentProcessId());
        // One character is kept back for the line's end.
        // NOLINTNEXTLINE(cert-err33-c): a cut-short line is written as it is, its length from strlen
        std::vsnprintf(szLine + nPrefix, sizeof(szLine) - nPrefix - 1, format, args);
        size_t n = std::strlen(szLine);
        szLine[n++] = '\n';

        // One WriteFile per line on a handle opened for appending, so that
        // the lines of several processes never interleave within a line.
        const CFileHandle file(::CreateFileA(m_szPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return;
        // Writers take turns with a lock on a byte far beyond any line.
        // Windows puts every append at the end; Wine asks for the file's size
        // and then writes there, so two writers at once can write at the same
        // place, and a line is lost. The lock covers no data, so readers are
        // never refused, and it goes with the handle if a writer dies.
        OVERLAPPED turn = {};
        turn.Offset = 0xFFFFFFFF;
        turn.OffsetHigh = 0x7FFFFFFF;
        const bool bTurn = ::LockFileEx(file.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != FALSE;
        DWORD nWritten = 0;
        ::WriteFile(file.Get(), szLine, static_cast<DWORD>(n), &nWritten, nullptr);
        if (bTurn) ::UnlockFileEx(file.Get(), 0, 1, 0, &turn);
    }

private:
    char m_szPath[MAX_PATH] = {};
};

}  // namespace Kestrel
