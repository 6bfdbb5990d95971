// The CPU time another process has used so far, kernel and user together:
// a worker that spins shows here long before any timeout would catch it.
#pragma once

#include <windows.h>

#include <cstdint>

namespace TestSupport {

// Milliseconds, -1 if the process cannot be asked (it needs
// PROCESS_QUERY_LIMITED_INFORMATION).
int64_t CpuMs(HANDLE hProcess);

}  // namespace TestSupport
