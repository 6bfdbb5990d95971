// Binds the module it is linked into to the call recorder. The reference
// below makes the linker list CallRecorder.dll among the module's imports, so
// that wherever a program loads this module at its start, the loader starts
// the recorder first: before this module, and before the program's own
// start-up.
#include "recorder/Recorder.h"

namespace {

__attribute__((used)) int (*const g_pRecorderBinding)() = &KestrelRecorderPatched;

}  // namespace
