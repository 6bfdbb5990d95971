#include "AnimationTrace.h"

#include <cstdarg>

#include "TraceFile.h"

namespace {

const Kestrel::CTraceFile& File() {
    static const Kestrel::CTraceFile s_file(CAnimationTrace::kVariable);
    return s_file;
}

}  // namespace

bool CAnimationTrace::IsOn() { return File().IsOn(); }

// NOLINTNEXTLINE(cert-dcl50-cpp): printf-style; the format attribute has every call checked
void CAnimationTrace::Write(const char* format, ...) {
    va_list args;
    va_start(args, format);
    File().WriteV(format, args);
    va_end(args);
}
