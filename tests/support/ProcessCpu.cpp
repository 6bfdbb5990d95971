/*
 * Adds a process's kernel and user CPU time, each FILETIME being a count of 100-nanosecond ticks
 * that is divided by 10000 to give milliseconds.
 */
#include "support/ProcessCpu.h"

namespace TestSupport {

int64_t CpuMs(HANDLE hProcess) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(hProcess, &created, &exited, &kernel, &user)) return -1;
    auto ms = [](const FILETIME& ft) {
        return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) / 10000);
    };
    return ms(kernel) + ms(user);
}

}  // namespace TestSupport
