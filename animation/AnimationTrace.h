// An optional trace of what the progress window asks of the shell and of
// assistive technology, which leaves no mark another process could see where
// the platform does nothing with it (a taskbar without a shell, annotations
// that are not implemented). Off unless the environment variable
// KESTREL_ANIMATION_TRACE names a file; the program then appends one line per
// call, prefixed with its process id. Tracing never changes what the program
// does.
#pragma once

#include <windows.h>

class CAnimationTrace {
public:
    static constexpr const char* kVariable = "KESTREL_ANIMATION_TRACE";

    static bool IsOn();
    static void Write(const char* format, ...) __attribute__((format(printf, 1, 2)));
};
