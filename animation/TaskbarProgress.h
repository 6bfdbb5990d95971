// CTaskbarProgress: a progress dialog's bar, repeated on its taskbar button.
// The platform asks that nothing be said to the taskbar before the shell has
// announced the button ("TaskbarButtonCreated"), so the class keeps what it
// is told and shows it from then on: the position as normal progress out of
// 100, then at completion 100 followed by no progress, or the error state at
// 100. After completion it is frozen; when the window is destroyed it shows
// no progress. Without a taskbar list, or after any call of it fails, it
// does nothing.
//
// It reaches the window's messages through comctl32's window subclass, in
// front of the framework's procedure, so that the dialogs' message maps stay
// as they are; comctl32 chains it with any other subclass and unhooks it
// safely whoever subclassed after it. The program declares no common
// controls 6 manifest, so on Windows 7 to 11 SetWindowSubclass,
// DefSubclassProc and RemoveWindowSubclass come from the system's
// comctl32.dll 5.82, which exports them by name (and as ordinals 410, 413
// and 412), as version 6 does.
// Positions and the completion may be reported from any thread: off the
// window's thread they are posted to it, so a worker never waits for the
// user-interface thread.
//
// It also estimates the time left (CTimeLeft) from the positions and the
// times at which they were reported, and shows it where the picture has no
// room: in the button's thumbnail tooltip ("Backup: 45%, about 3 minutes
// left"), under the same rules as the bar, and through a listener that
// gives it to the bar's accessible description. While the job runs, a
// coarse timer of its own on the window's thread counts the estimate down
// between reports; its WM_TIMER never goes past the subclass.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <shobjidl.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "TimeLeft.h"

// What the taskbar progress asks of the platform's taskbar list: the seam
// that tests record. An interface, named with I as the platform's are.
class ITaskbarButton {
public:
    virtual ~ITaskbarButton() = default;
    virtual HRESULT SetProgressState(HWND hWnd, TBPFLAG state) = 0;
    virtual HRESULT SetProgressValue(HWND hWnd, ULONGLONG nCompleted, ULONGLONG nTotal) = 0;
    // A null text gives the button the platform's tooltip back.
    virtual HRESULT SetThumbnailTooltip(HWND hWnd, const wchar_t* pszTip) = 0;
};

class CTaskbarProgress {
public:
    // Makes a ready taskbar list, or null when there is none. Called on the
    // window's thread, which is in a COM apartment, each time the shell
    // announces the button.
    using ButtonFactory = std::function<std::unique_ptr<ITaskbarButton>()>;
    // Milliseconds on a steady clock; the platform's tick count by default.
    using Clock = std::function<ULONGLONG()>;
    // Told the time left alone ("About 3 minutes left"), on the window's
    // thread, each time it changes; null once the job has ended.
    using TimeLeftListener = std::function<void(const wchar_t*)>;

    CTaskbarProgress();
    explicit CTaskbarProgress(ButtonFactory factory, Clock clock = Clock());
    ~CTaskbarProgress();
    CTaskbarProgress(const CTaskbarProgress&) = delete;
    CTaskbarProgress& operator=(const CTaskbarProgress&) = delete;

    // On the window's thread, once, before any other thread reports, inside
    // a COM apartment that outlasts this object (the dialog holds it):
    // subclasses the window.
    void Attach(HWND hWnd);
    // A bar position (out of 100, held to 0..100). Any thread.
    void SetPos(int nPos);
    // The job's end. Any thread; only the first completion counts.
    void Complete(bool bSuccess);
    // On the window's thread, before any report: the job's name for the
    // tooltip ("Backup"), and who is told the time left.
    void SetJobName(const wchar_t* pszJob);
    void SetTimeLeftListener(TimeLeftListener listener);

    // The shell's registered message that announces the button.
    static UINT ButtonCreatedMessage();
    // The platform's taskbar list (CLSID_TaskbarList, initialised), traced
    // when the animation trace is on; null when there is none.
    static std::unique_ptr<ITaskbarButton> MakePlatformButton();

private:
    enum class Phase { Running, Succeeded, Failed, Ended };

    static LRESULT CALLBACK SubclassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR uIdSubclass,
                                         DWORD_PTR dwRefData);
    LRESULT OnMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    void OnButtonCreated();
    // Shows what was reported: at once on the window's thread, else posted.
    void RequestShow();
    // On the window's thread: brings the button to what was reported.
    void Show();
    void ShowState(TBPFLAG state);
    void ShowValue(int nValue);
    // On the window's thread: brings the estimate, the tooltip and the
    // listener up to date, and stops the countdown at the end.
    void ShowTimeLeft();
    void ShowTooltip(const wchar_t* pszTip);
    void Detach();

    ButtonFactory m_factory;
    std::atomic<HWND> m_hWnd{nullptr};
    DWORD m_nThreadId = 0;

    // On the window's thread: the taskbar list and what it was last told.
    std::unique_ptr<ITaskbarButton> m_pButton;
    bool m_bPhaseShown = false;
    Phase m_shownPhase = Phase::Running;
    TBPFLAG m_shownState = TBPF_NOPROGRESS;
    int m_nShownValue = -1;

    // On the window's thread: the time left and where it is shown.
    Clock m_clock;
    std::wstring m_job;
    TimeLeftListener m_timeLeftListener;
    CTimeLeft m_timeLeft;
    bool m_bCountingDown = false;
    bool m_bTooltipsOff = false;
    bool m_bTooltipShown = false;
    std::wstring m_shownTooltip;
    bool m_bTimeLeftTold = false;
    std::wstring m_toldTimeLeft;

    // What was reported, from any thread.
    std::mutex m_lock;
    Phase m_phase = Phase::Running;
    int m_nPos = 0;
    // Each position with the time it was reported, until the window's
    // thread takes them: posts are coalesced, the times are not. Room for
    // them is made once: an allocation that failed on a worker would end it
    // before its job did. Beyond the room, the latest report takes the place
    // of the one before it.
    struct TimedPos {
        int nPos;
        ULONGLONG nAtMs;
    };
    static constexpr size_t kMostUnseen = 64;
    std::array<TimedPos, kMostUnseen> m_unseen{};
    size_t m_nUnseen = 0;
    // On the window's thread: the reports taken, out of the lock.
    std::array<TimedPos, kMostUnseen> m_taken{};
};
