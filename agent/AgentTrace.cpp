#include "AgentTrace.h"

#include <cstdarg>

#include "TraceFile.h"

// NOLINTNEXTLINE(cert-dcl50-cpp): printf-style; the format attribute has every call checked
void CAgentTrace::Write(const char* format, ...) {
    static const Kestrel::CTraceFile s_file(kVariable);
    va_list args;
    va_start(args, format);
    s_file.WriteV(format, args);
    va_end(args);
}
