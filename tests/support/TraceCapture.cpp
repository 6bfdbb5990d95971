/*
 * Builds a global CTraceSink whose callback appends each string it is given to a list guarded by a
 * mutex. TakeTraced hands that list over and leaves it empty.
 */
#include "support/TraceCapture.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "TraceSink.h"

namespace TestSupport {

namespace {

std::mutex g_traceLock;
std::vector<std::string> g_traced;
const CTraceSink g_traceSink([](const char* pszLine) {
    std::lock_guard<std::mutex> lock(g_traceLock);
    g_traced.emplace_back(pszLine);
});

}  // namespace

std::vector<std::string> TakeTraced() {
    std::lock_guard<std::mutex> lock(g_traceLock);
    // Swaps in an empty list under the same lock, so no line is lost or returned twice.
    return std::exchange(g_traced, {});
}

bool AnyHolds(const std::vector<std::string>& lines, const char* pszPart) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(pszPart) != std::string::npos; });
}

}  // namespace TestSupport
