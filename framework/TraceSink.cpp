#include "TraceSink.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <exception>

namespace {

// Constant-initialised, so a sink named during static initialisation is
// never overwritten by this one's initialisation.
std::atomic<CTraceSink::Writer> g_pfnWrite{nullptr};

}  // namespace

CTraceSink::CTraceSink(Writer pfnWrite) { g_pfnWrite = pfnWrite; }

// NOLINTNEXTLINE(cert-dcl50-cpp): printf-style; the format attribute has every call checked
void CTraceSink::Write(const char* format, ...) noexcept {
    const Writer pfnWrite = g_pfnWrite.load();
    if (pfnWrite == nullptr) return;
    char szLine[400];
    va_list args;
    va_start(args, format);
    // NOLINTNEXTLINE(cert-err33-c): a cut-short line is written as it is
    std::vsnprintf(szLine, sizeof(szLine), format, args);
    va_end(args);
    pfnWrite(szLine);
}

void CTraceSink::WriteCaught(const char* pszWhere) noexcept {
    const std::exception_ptr pCaught = std::current_exception();
    if (pCaught == nullptr || g_pfnWrite.load() == nullptr) return;
    // Rethrown only to be told apart; every kind is caught again here.
    try {
        std::rethrow_exception(pCaught);
    } catch (const std::exception& e) {
        Write("%s stopped an exception: %s", pszWhere, e.what());
    } catch (...) {
        Write("%s stopped an exception that is no std::exception", pszWhere);
    }
}
