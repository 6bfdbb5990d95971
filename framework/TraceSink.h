// CTraceSink: where the framework writes the few lines it has to say (an
// exception it stopped at a window procedure). The framework serves both
// programs and knows neither's trace file, so each program names its writer
// once, with one sink object at namespace scope; while no writer is named
// (the unit tests) nothing is written. A writer stays named until the
// process ends: a thread still running at exit may still write.
#pragma once

class CTraceSink {
public:
    // Writes one line, without its end, to the program's trace.
    using Writer = void (*)(const char* pszLine);

    explicit CTraceSink(Writer pfnWrite);
    CTraceSink(const CTraceSink&) = delete;
    CTraceSink& operator=(const CTraceSink&) = delete;

    // One line through the named writer, if there is one.
    static void Write(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));
    // Inside a catch handler only: one line that says where the exception
    // being handled was stopped, and what it said of itself.
    static void WriteCaught(const char* pszWhere) noexcept;
};
