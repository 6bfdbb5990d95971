// One run of QuillonAnimations showing one job's dialog, driven and seen as
// the product's other processes drive and see it: the program started from
// the build or from a folder of the test's own, its dialog waited for, its
// relay trace followed, its controls found, clicked and keyed, and progress
// sent to it. What a single suite reads of it stays in that suite.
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
    // everything. Where the suite relays win32u.NtUserGetMessage, it also
    // waits for the dialog's modal loop.
    bool Start(const std::wstring& program = kProgram, DWORD timeoutMs = kStartTimeoutMs);
    // Wine's modal loop shows the dialog (SW_SHOWNORMAL) the first time its
    // queue runs empty, even when it is visible already, and so restores a
    // window minimised before then; it then waits in GetMessage. A test
    // drives the dialog once that wait has begun.
    bool WaitForModalLoop(DWORD timeoutMs = kStartTimeoutMs);

    Sim::Job job() const { return m_job; }
    const ControlIds& ids() const { return m_ids; }
    DWORD Id() const { return m_process.Id(); }
    Sim::CProcess& Process() { return m_process; }
    CRelayReader& Relay() { return m_relay; }
    HWND Dialog() const { return m_hDialog; }
    HWND Control(UINT id) const { return ::GetDlgItem(m_hDialog, static_cast<int>(id)); }

    Place PlaceOf(UINT id) const;
    // The record link, placed last, has its size: the completion view is in
    // place.
    bool Completed() const { return PlaceOf(m_ids.recordLink).cy == 16; }
    HWND Focus() const;
    // The bar's position as an assistive tool asks it.
    std::optional<LRESULT> BarPos() const;

    // The pictures the program loaded (relay of gdiplus.GdipLoadImageFromFile),
    // by file name, in order.
    std::vector<std::string> Pictures();
    size_t CountPicture(const std::string& name);
    // The results the dialog was ended with (relay of user32.EndDialog).
    std::vector<uint32_t> EndResults();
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
    CRelayReader m_relay;
    HWND m_hDialog = nullptr;
};

}  // namespace AnimationE2E
