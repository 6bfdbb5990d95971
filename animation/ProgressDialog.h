// What the backup and the restore progress dialogs share: one implementation
// of their start, workers, completion view and buttons, driven by a small
// table of the points where the two differ. Each dialog keeps its own class,
// members and message map, and forwards its handlers here.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

#include "AccessibleNames.h"
#include "Afx.h"
#include "AppPath.h"
#include "BmpProgressCtrl.h"
#include "DialogLayout.h"
#include "KestrelNames.h"
#include "MessageWait.h"
#include "MyButton.h"
#include "OutsideLibs.h"
#include "ProgressDialogGuards.h"
#include "QuillonAnimations.h"
#include "TaskbarProgress.h"
#include "TraceSink.h"
#include "TransparentDialogBase.h"

// Where the two dialogs differ: a plain table of values, named as the
// standard library names its traits.
struct ProgressDialogTraits {
    UINT nTemplate;
    UINT nIcon;
    const wchar_t* pszTitle;
    const wchar_t* pszFirstFrame;
    const wchar_t* pszFrameFormat;  // one %d, the frame number
    int nLastFrame;
    const wchar_t* pszCompletedPicture;
    const CHandle* pProgressEvent;
    UINT nIdClose, nIdCancel, nIdHide, nIdProgress, nIdRecordLink, nIdErrorBadge, nIdOkBadge;
    int nCancelCaptionEntry;
    // Completion: the pause after the animation is told to stop, and what
    // becomes of the progress view's controls: hidden at (55, 55), or only
    // shrunk to nothing at (0, 0) and left visible (they keep the keyboard).
    DWORD nCompletionPauseMs;
    bool bHideProgressControls;
    // The restore fades out when cancelled, the backup does not.
    bool bFadeOutOnCancel;
    // The log viewer's owner window: none, or the dialog.
    bool bLogViewerOwned;
};

// Pictures that a worker is loading, or holds without having handed them to
// its dialog. GDI+ is shut down only when there is none: a worker that its
// dialog did not wait for may still be inside GDI+ when the program ends.
inline std::atomic<int> g_nWorkerPictures{0};

// One picture of a worker's own in g_nWorkerPictures, for as long as it
// lives: the count comes down on every way out, a thrown one included.
class CWorkerPicture {
public:
    CWorkerPicture() { ++g_nWorkerPictures; }
    ~CWorkerPicture() { --g_nWorkerPictures; }
    CWorkerPicture(const CWorkerPicture&) = delete;
    CWorkerPicture& operator=(const CWorkerPicture&) = delete;
};

template <class TDlg>
class CProgressDialog {
public:
    static const ProgressDialogTraits& Traits() { return TDlg::kTraits; }

    // What the constructor does once the base is made: the dialog's size is
    // the background picture's, and its icon. The first frame's path and the
    // base come first, in the dialog's own constructor.
    static void Construct(TDlg& dlg) {
        dlg.m_nDlgWidth = static_cast<int>(dlg.m_nWidth);
        dlg.m_nDlgHeight = static_cast<int>(dlg.m_nHeight);
        dlg.m_hIcon = ::LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(Traits().nIcon));
    }

    // The workers are stopped and joined before anything they use goes, and
    // the current picture is freed after them; the base then waits for its
    // fades. A worker that is away in the engine or in a picture load is
    // left to return on its own: it holds the guards, and no longer acts on
    // the dialog.
    static void Destroy(TDlg& dlg) {
        StopWorkers(dlg);
        CProgressDialogGuards::Join(dlg.m_hAnimationThread, dlg.m_pGuards->m_hAnimationAway);
        CProgressDialogGuards::Join(dlg.m_hProgressThread, dlg.m_pGuards->m_hProgressAway);
        dlg.ReplaceFrameImage(nullptr);
    }

    static BOOL OnInitDialog(TDlg& dlg) {
        dlg.UI::CTransparentDialogBase::OnInitDialog();
        SetIconsAndTitle(dlg);
        SetUpButtons(dlg);
        SetUpBar(dlg);
        // Before the workers start: they report to the taskbar too.
        SetUpBeyondThePicture(dlg);
        PlaceDialog(dlg);
        dlg.m_bSuccess = TRUE;
        dlg.m_bRunning = TRUE;
        StartWorkers(dlg);
        StartSyncProgram(dlg);
        return TRUE;
    }

    // A new frame every 100 ms, each loaded anew, until m_bRunning is
    // cleared or the dialog ends. The dialog is touched only under the
    // animation lock, and only while it is not ending.
    static DWORD AnimationThread(LPVOID pParam) {
        TDlg& dlg = *static_cast<TDlg*>(pParam);
        const std::shared_ptr<CProgressDialogGuards> pGuards = dlg.m_pGuards;
        CProgressDialogGuards& guards = *pGuards;
        auto goesOn = [&] { return !guards.m_bEnding && dlg.m_bRunning; };
        try {
            for (int n = 1;; n = n >= Traits().nLastFrame ? 1 : n + 1) {
                {
                    std::lock_guard<std::mutex> lock(guards.m_animationLock);
                    if (!goesOn()) break;
                }
                wchar_t szName[200];
                // NOLINTNEXTLINE(cert-err33-c): one number in a short name always fits
                std::swprintf(szName, 200, Traits().pszFrameFormat, n);
                wchar_t szPath[kAppPathLength];
                // Loaded before the swap, so that a composition always finds a
                // picture: for that moment the old and the new frame exist.
                {
                    const CWorkerPicture held;
                    Gdiplus::Image* pFrame = CProgressDialogGuards::Away(guards.m_hAnimationAway, [&] {
                        return new Gdiplus::Image(MakeAppPath(szName, szPath), FALSE);
                    });
                    std::lock_guard<std::mutex> lock(guards.m_animationLock);
                    if (!goesOn()) {
                        delete pFrame;
                        break;
                    }
                    dlg.ReplaceFrameImage(pFrame);
                    // Under the lock: the dialog's window exists while the
                    // dialog is not ending, and a null window would name the
                    // whole desktop.
                    ::InvalidateRect(dlg.m_hWnd, nullptr, FALSE);
                }
                if (::WaitForSingleObject(guards.m_hStopEvent.Get(), 100) != WAIT_TIMEOUT) break;
            }
        } catch (...) {
            // No exception leaves a thread procedure; the trace keeps what
            // was stopped.
            CTraceSink::WriteCaught("the animation worker");
        }
        return 1;
    }

    // Waits for the job's progress event, reads the percentage and moves the
    // bar; at 100 or more reads the failure flag once and shows the
    // completion view.
    static DWORD ProgressThread(LPVOID pParam) {
        TDlg& dlg = *static_cast<TDlg*>(pParam);
        const std::shared_ptr<CProgressDialogGuards> pGuards = dlg.m_pGuards;
        CProgressDialogGuards& guards = *pGuards;
        // Away while the engine has the call: it may never return.
        auto askEngine = [&](int(__stdcall * pfnEntry)()) {
            return CProgressDialogGuards::Away(guards.m_hProgressAway, pfnEntry);
        };
        try {
            int p = 0;
            do {
                // Without an event the wait fails at once: the worker ends
                // instead of spinning, and the message path still works.
                const HANDLE waits[] = {guards.m_hStopEvent.Get(), Traits().pProgressEvent->Get()};
                if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return 1;
                p = askEngine(&Kestrel32_GetProgress);
                // The taskbar first: the bar's position, which another
                // process can ask, then implies that the taskbar has it.
                if (!guards.WhileOpen([&] {
                        dlg.m_taskbar.SetPos(p);
                        dlg.m_progress.SetBarPos(p);
                    })) {
                    return 1;
                }
            } while (p < 100);

            const BOOL bFailed = askEngine(&Kestrel32_GetFailed) != 0;
            if (!guards.WhileOpen([&] {
                    if (bFailed) dlg.m_bSuccess = FALSE;
                })) {
                return 1;
            }
            if (::WaitForSingleObject(guards.m_hStopEvent.Get(), 100) != WAIT_TIMEOUT) return 1;
            // The completion view, with the dialog let go while its picture
            // loads: a large picture takes seconds, and an ending dialog
            // must not wait for it.
            bool bShown = false;
            if (!guards.WhileOpen([&] { bShown = ShowCompletionUpToPicture(dlg); }) || !bShown) return 1;
            const CWorkerPicture held;
            std::unique_ptr<Gdiplus::Image> pPicture =
                CProgressDialogGuards::Away(guards.m_hProgressAway, &LoadCompletionPicture);
            guards.WhileOpen([&] { ShowCompletionFromPicture(dlg, pPicture.release()); });
            // Not handed over: the dialog ended meanwhile.
            pPicture.reset();
        } catch (...) {
            CTraceSink::WriteCaught("the progress worker");
        }
        return 1;
    }

    static LRESULT OnProgressMessage(TDlg& dlg, WPARAM wParam, LPARAM lParam) {
        // The percentage is the low 32 bits, signed.
        const int nPercent = static_cast<int>(static_cast<DWORD>(lParam));
        dlg.m_taskbar.SetPos(nPercent);
        dlg.m_progress.SetBarPos(nPercent);
        if (nPercent < 100) return 1;
        // Once complete, later reports only move the bar.
        if (dlg.m_pGuards->m_bCompleted) return 1;
        if (wParam != 0) dlg.m_bSuccess = FALSE;
        ::Sleep(100);
        dlg.ShowCompletion();
        return 1;
    }

    // Runs once, on whichever thread saw 100 first. The progress worker runs
    // its two halves itself, with the picture's load between them.
    static void ShowCompletion(TDlg& dlg) {
        if (ShowCompletionUpToPicture(dlg)) ShowCompletionFromPicture(dlg, LoadCompletionPicture().release());
    }

    // The steps before the new picture: the animation stopped, the progress
    // view's controls put away, the badge placed. False when the completion
    // view has been shown already.
    static bool ShowCompletionUpToPicture(TDlg& dlg) {
        const ProgressDialogTraits& traits = Traits();
        if (dlg.m_pGuards->m_bCompleted.exchange(true)) return false;
        {
            std::lock_guard<std::mutex> lock(dlg.m_pGuards->m_animationLock);
            dlg.m_bRunning = FALSE;
        }
        if (traits.nCompletionPauseMs != 0) ::Sleep(traits.nCompletionPauseMs);

        CWnd* const progressView[] = {&dlg.m_btnCancel, &dlg.m_btnHide, &dlg.m_progress};
        for (CWnd* pControl : progressView) {
            if (traits.bHideProgressControls) {
                MoveTo(*pControl, DialogLayout::kHiddenAtBadge);
                pControl->ShowWindow(SW_HIDE);
            } else {
                MoveTo(*pControl, DialogLayout::kOutOfSight);
            }
        }
        CMyButton& badge = dlg.m_bSuccess ? dlg.m_btnOkBadge : dlg.m_btnErrorBadge;
        MoveTo(badge, DialogLayout::kBadge);
        dlg.m_taskbar.Complete(dlg.m_bSuccess != FALSE);
        return true;
    }

    static std::unique_ptr<Gdiplus::Image> LoadCompletionPicture() {
        wchar_t szPath[kAppPathLength];
        return std::unique_ptr<Gdiplus::Image>(
            new Gdiplus::Image(MakeAppPath(Traits().pszCompletedPicture, szPath), FALSE));
    }

    // The steps from the new picture on: pPicture (owned from here on)
    // replaces the current one, then the completion view's buttons and the
    // window come forward.
    static void ShowCompletionFromPicture(TDlg& dlg, Gdiplus::Image* pPicture) {
        dlg.ReplaceFrameImage(pPicture);
        MoveTo(dlg.m_btnClose, DialogLayout::kClose);
        dlg.m_btnClose.UpdateWindow();
        MoveTo(dlg.m_btnRecordLink, DialogLayout::kRecordLink);
        dlg.m_btnRecordLink.UpdateWindow();
        dlg.Invalidate();
        dlg.ShowWindow(SW_SHOW);
        dlg.SetForegroundWindow();
        dlg.m_bSuccess = TRUE;
    }

    static void OnClickCancel(TDlg& dlg) {
        const ProgressDialogTraits& traits = Traits();
        HWND hSync = ::FindWindowW(nullptr, Kestrel::kSyncWindowTitleW);
        const int nAnswer = ::MessageBoxW(dlg.m_hWnd, TextEntry(Kestrel::kTextCancelQuestion),
                                          TextEntry(traits.nCancelCaptionEntry), MB_YESNO);
        if (nAnswer == IDNO) return;
        if (hSync != nullptr) ::PostMessageW(hSync, WM_CLOSE, 0, 0);
        {
            std::lock_guard<std::mutex> lock(dlg.m_pGuards->m_animationLock);
            dlg.m_bRunning = FALSE;
        }
        ::Sleep(200);
        dlg.ReplaceFrameImage(nullptr);
        if (traits.bFadeOutOnCancel) dlg.BeginFadeThread(&UI::CTransparentDialogBase::FadeOutThreadProc);
        EndJob(dlg, 2);
    }

    static void OnClickHide(TDlg& dlg) { dlg.ShowWindow(SW_MINIMIZE); }

    static void OnClickClose(TDlg& dlg) {
        dlg.ReplaceFrameImage(nullptr);
        dlg.BeginFadeThread(&UI::CTransparentDialogBase::FadeOutThreadProc);
        EndJob(dlg, 1);
    }

    static void OnClickRecordLink(TDlg& dlg) {
        wchar_t szFolder[MAX_PATH] = {};
        // Without the folder the path would name a file at the drive's root.
        if (!::SHGetSpecialFolderPathW(nullptr, szFolder, CSIDL_LOCAL_APPDATA, TRUE)) return;
        wchar_t szPath[kAppPathLength];
        const int nLength =
            std::swprintf(szPath, kAppPathLength, L"%ls\\%ls\\%ls", szFolder, Kestrel::kLogFolderW, Kestrel::kLogFileW);
        // A cut path would name some other file.
        if (nLength < 0 || nLength >= kAppPathLength) return;
        ::ShellExecuteW(Traits().bLogViewerOwned ? dlg.m_hWnd : nullptr, L"open", szPath, nullptr, nullptr, SW_SHOW);
    }

    static void OnPaint(TDlg& dlg) {
        CPaintDC dc(dlg.m_hWnd);
        dlg.RenderLayered();
    }

private:
    // --- the steps of OnInitDialog, in their order ---

    static void SetIconsAndTitle(TDlg& dlg) {
        dlg.SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(dlg.m_hIcon));
        dlg.SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(dlg.m_hIcon));
        // The text on the taskbar button.
        dlg.SetWindowText(Traits().pszTitle);
    }

    // The six buttons, each attached, made owner-drawn, given its faces and
    // put in its place; the completion view's at zero size, out of sight.
    static void SetUpButtons(TDlg& dlg) {
        const ProgressDialogTraits& traits = Traits();
        using namespace DialogLayout;
        struct ButtonSetup {
            CMyButton TDlg::*pButton;
            UINT nId;
            const wchar_t* pszNormal;
            const wchar_t* pszHover;
            const wchar_t* pszPress;
            Place place;
        };
        // clang-format off
        const ButtonSetup buttons[] = {
            {&TDlg::m_btnCancel, traits.nIdCancel, L"img\\Animation\\cancel_nomal.bmp",
             L"img\\Animation\\cancel_hover.bmp", L"img\\Animation\\cancel_press.bmp", kCancel},
            {&TDlg::m_btnHide, traits.nIdHide, L"img\\Animation\\hide_nomal.bmp",
             L"img\\Animation\\hide_hover.bmp", L"img\\Animation\\hide_press.bmp", kHide},
            {&TDlg::m_btnClose, traits.nIdClose, L"img\\Animation\\close_nomal.bmp",
             L"img\\Animation\\close_hover.bmp", L"img\\Animation\\close_press.bmp", kOutOfSight},
            {&TDlg::m_btnRecordLink, traits.nIdRecordLink, L"img\\Animation\\recordlink_nomal.bmp",
             L"img\\Animation\\recordlink_hover.bmp", L"img\\Animation\\recordlink_press.bmp", kOutOfSight},
            {&TDlg::m_btnErrorBadge, traits.nIdErrorBadge, L"img\\Animation\\message_error.bmp",
             L"img\\Animation\\message_error.bmp", L"img\\Animation\\message_error.bmp", kOutOfSight},
            {&TDlg::m_btnOkBadge, traits.nIdOkBadge, L"img\\Animation\\message_ok.bmp",
             L"img\\Animation\\message_ok.bmp", L"img\\Animation\\message_ok.bmp", kOutOfSight},
        };
        // clang-format on
        for (const ButtonSetup& b : buttons) {
            CMyButton& button = dlg.*b.pButton;
            if (button.SubclassDlgItem(b.nId, &dlg)) button.InitButton(&dlg);
            button.LoadBitmaps(b.pszNormal, b.pszHover, b.pszPress);
            MoveTo(button, b.place);
        }
    }

    // The bar takes its client size from its place before it loads its
    // strips, which then size it to the empty strip.
    static void SetUpBar(TDlg& dlg) {
        dlg.m_progress.SubclassDlgItem(Traits().nIdProgress, &dlg);
        MoveTo(dlg.m_progress, DialogLayout::kBar);
        dlg.m_progress.LoadBitmaps();
        dlg.m_progress.m_nMax = 100;
        dlg.m_progress.SetBarPos(0);
    }

    // The bar on the taskbar button, and the buttons' names for screen
    // readers; the time left in the button's tooltip and in the bar's
    // description.
    static void SetUpBeyondThePicture(TDlg& dlg) {
        const ProgressDialogTraits& traits = Traits();
        dlg.m_taskbar.SetJobName(traits.pszTitle);
        HWND hBar = dlg.m_progress.m_hWnd;
        dlg.m_taskbar.SetTimeLeftListener(
            [&dlg, hBar](const wchar_t* pszTimeLeft) { dlg.m_accessibleNames.Describe(hBar, pszTimeLeft); });
        dlg.m_taskbar.Attach(dlg.m_hWnd);
        using Role = CAccessibleNames::Role;
        dlg.m_accessibleNames.Apply({{dlg.GetDlgItem(traits.nIdCancel), Role::Cancel},
                                     {dlg.GetDlgItem(traits.nIdHide), Role::Hide},
                                     {dlg.GetDlgItem(traits.nIdClose), Role::Close},
                                     {dlg.GetDlgItem(traits.nIdRecordLink), Role::ViewLog},
                                     {dlg.GetDlgItem(traits.nIdOkBadge), Role::Completed},
                                     {dlg.GetDlgItem(traits.nIdErrorBadge), Role::Failed}});
    }

    // The picture's size, centred on the desktop, in front.
    static void PlaceDialog(TDlg& dlg) {
        dlg.MoveWindow(0, 0, dlg.m_nDlgWidth, dlg.m_nDlgHeight, TRUE);
        dlg.CenterWindow();
        dlg.SetForegroundWindow();
    }

    static void StartWorkers(TDlg& dlg) {
        dlg.m_hAnimationThread.Reset(::CreateThread(nullptr, 0, &TDlg::AnimationThreadProc, &dlg, 0, nullptr));
        dlg.m_hProgressThread.Reset(::CreateThread(nullptr, 0, &TDlg::ProgressThreadProc, &dlg, 0, nullptr));
    }

    // KestrelSync.exe beside the program, hidden.
    static void StartSyncProgram(TDlg& dlg) {
        wchar_t szSync[kAppPathLength];
        // An empty path (the folder is too deep) would start something else.
        if (MakeAppPath(Kestrel::kSyncProgramFileW, szSync)[0] != L'\0') {
            ::ShellExecuteW(dlg.m_hWnd, L"open", szSync, nullptr, nullptr, SW_HIDE);
        }
    }

    static void MoveTo(CWnd& control, const DialogLayout::Place& place) {
        control.MoveWindow(place.x, place.y, place.cx, place.cy, TRUE);
    }

    // --- the workers and the end ---

    // On the user-interface thread: from here on no worker acts on the
    // dialog. Waits for the progress worker to leave the dialog, serving the
    // messages it sends meanwhile; the animation worker, which acts on the
    // dialog only under the animation lock, sees the end there.
    static void StopWorkers(TDlg& dlg) {
        CProgressDialogGuards& guards = *dlg.m_pGuards;
        {
            std::lock_guard<std::mutex> lock(guards.m_animationLock);
            dlg.m_bRunning = FALSE;
        }
        ::SetEvent(guards.m_hStopEvent.Get());
        const bool bHeld = WaitServingSentMessages(guards.m_hWorkerGate.Get()) == WAIT_OBJECT_0;
        {
            std::lock_guard<std::mutex> lock(guards.m_animationLock);
            guards.m_bEnding = true;
        }
        if (bHeld) ::ReleaseSemaphore(guards.m_hWorkerGate.Get(), 1, nullptr);
    }

    static void EndJob(TDlg& dlg, int nResult) {
        StopWorkers(dlg);
        // While the buttons still exist; the taskbar shows no progress once
        // the window goes.
        dlg.m_accessibleNames.Clear();
        dlg.EndDialog(nResult);
    }
};
