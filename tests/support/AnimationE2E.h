// What the end-to-end tests of QuillonAnimations share: starting the real
// program beside the stand-ins, finding its windows, the texts it shows, and
// reading what it did from our call recorder's log of a few platform
// functions (which pictures it loaded, how its dialog ended, what it drew of
// the bar). One run of the program for one job is a CJobRun (JobRun.h).
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/CallRecorder.h"
#include "sim/Sim.h"

namespace AnimationE2E {

constexpr DWORD kStartTimeoutMs = Sim::kHangGuardMs;
constexpr DWORD kExitTimeoutMs = Sim::kHangGuardMs;
constexpr wchar_t kProgram[] = L"QuillonAnimations.exe";

// A state file of the suite's own in the temp folder, for this process and
// the programs it starts.
bool UseStateFileOfSuite(const wchar_t* name);

// The stand-in calls that one process made, in order.
std::vector<Sim::Call> CallsOf(DWORD processId);

// The progress dialog of a given process, if it shows one.
HWND ProgressWindowOf(DWORD processId, Sim::Job job);
// Null on timeout, or as soon as the process has ended.
HWND WaitForProgressWindow(const Sim::CProcess& process, Sim::Job job, DWORD timeoutMs = kStartTimeoutMs);
std::optional<Sim::MessageBoxInfo> WaitForMessageBox(const Sim::CProcess& process);

bool MutexExists();

// A click as the mouse makes it, posted: into the button's centre, press,
// release.
void PostClick(HWND hButton);
// A key as the keyboard gives it, posted: down, then up.
void PostKey(HWND hTarget, UINT vk);

// The text table the strings library gives this process: the same library,
// state and language as the programs it starts get. Null if the library
// cannot be loaded or gives no table.
const wchar_t** CurrentTextTable();
// One entry of it as a string: empty for a missing table or a null entry.
std::wstring TextEntry(const wchar_t** table, int index);

// The dialogs' control ids.
struct ControlIds {
    UINT close, cancel, hide, progress, recordLink, errorBadge, okBadge;
};
const ControlIds& IdsOf(Sim::Job job);

// A program folder of a test's own in the temp folder: the program, the
// stand-ins it binds to and the call recorder they import, the sync program
// and the skin, copied from the build, less the skin files named (relative
// names, "img\\...").
class CProgramFolder {
public:
    CProgramFolder(const std::wstring& name, const std::vector<std::wstring>& without = {});
    ~CProgramFolder();
    CProgramFolder(const CProgramFolder&) = delete;
    CProgramFolder& operator=(const CProgramFolder&) = delete;

    bool Ready() const { return m_bReady; }
    const std::wstring& Path() const { return m_strPath; }
    std::wstring Program() const { return m_strPath + L"\\" + kProgram; }
    // Removes a file or a whole folder of the copy (a relative name).
    bool Remove(const std::wstring& relative) const;

private:
    std::wstring m_strPath;
    bool m_bReady = false;
};

// The recorded platform calls of the programs this process starts.
using E2E::CCallReader;
using E2E::DisableRecording;
using E2E::EnableRecording;
using E2E::RecordedCall;

}  // namespace AnimationE2E
