// The call recorder: a DLL that the stand-in libraries import, so that the
// loader initialises it before them and before the program's own start-up.
// When the environment asks for it, it points entries of the program's import
// table at typed wrappers that log each call to the stand-ins' block (its
// recorder log), in one sequence with the stand-ins' own calls.
//
// Recording is asked for with KESTREL_RECORD_CALLS, a list of
// "dll.Function" separated by ';' ("user32.EndDialog;gdiplus.GdipLoadImageFromFile"),
// which the programs inherit. A function that the program does not import,
// or that the recorder has no wrapper for, keeps the program from starting:
// the recorder's initialisation fails and the log says why. Otherwise a check
// that some call never came would pass without having looked.
#pragma once

namespace Recorder {

inline constexpr wchar_t kFunctionsVariable[] = L"KESTREL_RECORD_CALLS";

}  // namespace Recorder

// The import table entries this process's recorder pointed at its wrappers.
// The stand-ins and the benchmarks' floor program bind to it (Binding.cpp),
// which is what makes the loader start the recorder in their process.
extern "C" int KestrelRecorderPatched(void);
