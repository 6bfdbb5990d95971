// One run of QuillonAnimations showing one job's dialog, driven and seen as
// the product's other processes drive and see it: the program started from
// the build or from a folder of the test's own, its dialog waited for, its
// recorded calls followed, its controls found, clicked and keyed, and
// progress sent to it. What a single suite reads of it stays in that suite.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/AnimationE2E.h"

namespace AnimationE2E {

// A control's place in the dialog's client area, and whether it is visible.
struct Place {
    int x, y, cx, cy;
    bool visible;
    bool operator==(const Place& o) const {
        return x == o.x && y == o.y && cx == o.cx && cy == o.cy && visible == o.visible;
    }
};
std::ostream& operator<<(std::ostream& out, const Place& p);

class CJobRun {
public:
    explicit CJobRun(Sim::Job job) : m_job(job), m_ids(IdsOf(job)) {}
    CJobRun(const CJobRun&) = delete;
    CJobRun& operator=(const CJobRun&) = delete;

    // Starts the program (from the build's bin, or a path) and waits for its
    // dialog to show, which it does once its initialisation has placed
    // everything, and for its modal loop (WaitForModalLoop).
    bool Start(const std::wstring& program = kProgram, DWORD timeoutMs = kStartTimeoutMs);
    // Wine's modal loop shows the dialog (SW_SHOWNORMAL) the first time its
    // queue runs empty, or once it has handed out a WM_TIMER, even when the
    // dialog is visible already, and so restores a window minimised before
    // then. Windows' loop has shown the dialog before it reads a message. A
    // WM_TIMER posted ahead of a progress report brings that show before the
    // report is handled, and the report shows on the bar, which then goes
    // back to 0: on Windows this costs one round trip.
    bool WaitForModalLoop(DWORD timeoutMs = kStartTimeoutMs);

    Sim::Job job() const { return m_job; }
    const ControlIds& ids() const { return m_ids; }
    DWORD Id() const { return m_process.Id(); }
    Sim::CProcess& Process() { return m_process; }
    // The program's recorded calls (the suite chooses which are recorded).
    CCallReader& Recorded() { return m_recorded; }
    HWND Dialog() const { return m_hDialog; }
    HWND Control(UINT id) const { return ::GetDlgItem(m_hDialog, static_cast<int>(id)); }

    Place PlaceOf(UINT id) const;
    // The record link, placed last, has its size: the completion view is in
    // place.
    bool Completed() const { return PlaceOf(m_ids.recordLink).cy == 16; }
    HWND Focus() const;
    // The bar's position as an assistive tool asks it.
    std::optional<LRESULT> BarPos() const;

    // The pictures the program loaded (gdiplus.GdipLoadImageFromFile, which
    // the suite must record), by file name, in order.
    std::vector<std::string> Pictures();
    size_t CountPicture(const std::string& name);
    // The results the dialog was ended with (user32.EndDialog, likewise).
    std::vector<uint32_t> EndResults();
    // The recorded calls of a function, which the suite must record: a test
    // that reads a function nobody records fails here instead of seeing no
    // calls.
    std::vector<RecordedCall> CallsTo(const char* function);
    // The engine's readings of the percentage (Kestrel32 ordinal 8).
    size_t Reads() const;

    // A click as the mouse makes it: into the button, press, release.
    void Click(UINT id) const { PostClick(Control(id)); }
    void Key(HWND hTarget, UINT vk) const { PostKey(hTarget, vk); }
    // "KestrelProgress" with the percentage and wParam, the failure flag;
    // the dialog's answer, nothing if it did not answer in time.
    std::optional<LRESULT> SendProgress(int percent, WPARAM wParam, DWORD timeoutMs = Sim::kHangGuardMs) const;

    bool WaitForExit(DWORD timeoutMs = kExitTimeoutMs) { return m_process.WaitForExit(timeoutMs); }
    bool CloseAndWait(DWORD timeoutMs = kExitTimeoutMs);

private:
    Sim::Job m_job;
    const ControlIds& m_ids;
    Sim::CProcess m_process;
    CCallReader m_recorded;
    HWND m_hDialog = nullptr;
};

}  // namespace AnimationE2E
