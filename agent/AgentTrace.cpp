#include "AgentTrace.h"

#include <cstdarg>

#include "TraceFile.h"

void CAgentTrace::Write(const char* format, ...) {
    static const Kestrel::CTraceFile s_file(kVariable);
    va_list args;
    va_start(args, format);
    s_file.WriteV(format, args);
    va_end(args);
}
