// UI::CTransparentDialogBase: a dialog shown as a picture with per-pixel
// alpha. The platform shows per-pixel alpha only for a layered window that is
// updated as a whole, and such a window no longer paints its children, so the
// dialog works with two windows: the dialog itself, layered at a constant
// opacity of 5 so that it keeps the mouse, the keyboard and working controls,
// and a companion window of the class "TranFakeWnd" over it, transparent to
// the mouse, that shows the picture composed on every paint: the background
// (or the current picture in its place), a hook for derived classes, every
// child as it prints itself, and the caret of a focused edit field.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "Afx.h"

namespace UI {

class CTransparentDialogBase : public CDialog {
public:
    static const CRuntimeClass classCTransparentDialogBase;

    // GDI+ must have been started. pszBackground is the full path of the
    // background picture, whose size becomes the dialog's.
    CTransparentDialogBase(UINT nIDTemplate, LPCWSTR pszBackground);
    ~CTransparentDialogBase() override;

    const CRuntimeClass* GetRuntimeClass() const override { return &classCTransparentDialogBase; }
    static const CMessageMap* GetThisMessageMap();
    const CMessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

    BOOL OnInitDialog() override;

    // Composes the picture and pushes it to the companion window, on the
    // dialog's thread.
    void RenderLayered();

    // The fade workers, started through AfxBeginThread with the dialog as
    // their argument: the opacity climbs to 255 in steps of 40 every 10 ms, or
    // falls to 0 in steps of 40 every 20 ms, with one composition per step.
    // Only one that BeginFadeThread started is counted, and the destructor
    // waits for it; one started otherwise leaves the count alone.
    static UINT __cdecl FadeInThreadProc(LPVOID pParam);
    static UINT __cdecl FadeOutThreadProc(LPVOID pParam);
    // Starts a fade worker (pfnFade with this dialog, which may start one of
    // the procedures above on its thread) and counts it from that moment, so
    // that the destructor waits for it even when its thread has not started
    // yet. FALSE when no thread could be started.
    BOOL BeginFadeThread(AFX_THREADPROC pfnFade);

    // The one safe way to change the current picture from any thread: the
    // dialog takes ownership of pNewImage (null clears the picture), and the
    // previous one is deleted once no composition can be drawing it. The
    // caller invalidates the dialog when the change is to show.
    void ReplaceFrameImage(Gdiplus::Image* pNewImage);
    // Loads pszPath (full path) as the new current picture, outside the lock,
    // and replaces the current one with it; null clears the picture. A file
    // that fails to load still becomes the current picture and draws nothing.
    void LoadFrameImage(LPCWSTR pszPath);

protected:
    // How the dialog makes its two unnamed events (the platform's
    // CreateEventW): a test passes one that fails.
    using EventFactory = HANDLE (*)(BOOL bManualReset, BOOL bInitialState);
    static HANDLE MakeEvent(BOOL bManualReset, BOOL bInitialState);
    CTransparentDialogBase(UINT nIDTemplate, LPCWSTR pszBackground, EventFactory pfnMakeEvent);

    // Called once per composition, after the background or current picture.
    virtual void OnDrawAfterBackground(Gdiplus::Graphics* pGraphics);

    // The composition split in two: the picture is built into a 32-bit
    // bottom-up section (premultiplied alpha) selected into a memory context,
    // then pushed to the companion. A test reads the section's pixels.
    struct CLayeredPicture {
        CMemoryDC dc;
        CBitmap section;
        // Declared last: the section goes back out of the context before
        // either is deleted.
        std::optional<CSelectObject> selection;
        void* pBits = nullptr;
    };
    // Everything of a composition but the push: a section of the picture's
    // size made, cleared and drawn (picture, hook, children, caret), with
    // hdcScreen as the reference context. FALSE when no section could be made.
    BOOL BuildLayeredPicture(HDC hdcScreen, CLayeredPicture& picture);
    // Its parts, and the push that follows it: a cleared section of the
    // picture's size selected into picture.dc (FALSE when none could be
    // made), the drawing settings of the composition, and the update of the
    // companion from hdcPicture at the current opacity.
    BOOL MakeLayeredSection(HDC hdcScreen, CLayeredPicture& picture) const;
    static void PrepareGraphics(Gdiplus::Graphics& graphics);
    void PushLayeredPicture(HDC hdcScreen, HDC hdcPicture);

    void OnLButtonDown(UINT nFlags, POINT point);
    BOOL OnEraseBkgnd(HDC hdc);
    void OnDestroy();
    void OnMove(int x, int y);
    void OnSize(UINT nType, int cx, int cy);
    void OnPaint();
    void OnShowWindow(BOOL bShow, UINT nStatus);
    void OnActivate(UINT nState, HWND hWndOther, BOOL bMinimized);
    void OnClose();

    void CreateFakeWindow();
    void DrawChildWindow(Gdiplus::Graphics* pGraphics, HDC hdcScreen, HWND hChild);
    void DrawFocusedEditCaret(Gdiplus::Graphics* pGraphics);

    // TRUE while a fade worker of this dialog runs.
    BOOL IsFading() const;

    Gdiplus::Image m_imgBackground;
    // Drawn in place of the background when set. Derived dialogs change it
    // only through ReplaceFrameImage or LoadFrameImage, which compositions
    // cannot overlap; the base never frees the last one (a derived
    // destructor calls ReplaceFrameImage(nullptr)).
    Gdiplus::Image* m_pFrameImage = nullptr;
    UINT m_nWidth = 0;
    UINT m_nHeight = 0;
    HWND m_hFakeWnd = nullptr;
    BOOL m_bDragMove = TRUE;
    // Written by the fade workers, read by every composition.
    std::atomic<int> m_nAlpha{0};

    // Set by the first show of any dialog of this class in the process.
    static BOOL s_bFadeInStarted;

private:
    // One fade run: nStep added per step until the bound, nPauseMs apart.
    void RunFade(int nStep, DWORD nPauseMs);
    // The end of a fade that BeginFadeThread counted: the last thing a fade
    // does with its dialog.
    void LeaveFade();

    // Held by every composition while it draws the current picture, and by
    // every replacement while it swaps the pointer.
    std::mutex m_frameLock;
    // The dialog's window as the fades read it: set when the window is made,
    // cleared when it goes. The user-interface thread changes m_hWnd itself
    // without telling other threads.
    std::atomic<HWND> m_hFadeWnd{nullptr};
    // Signalled by the destructor: running fades stop at once.
    CHandle m_hStopFades;
    // The fades started and not yet left. Shared with them: the destructor
    // may go on the moment the count reaches 0, while the fade that brought
    // it there is still inside the count's own lock and event.
    struct CFadeCount;
    std::shared_ptr<CFadeCount> m_pFades;
};

inline const CRuntimeClass CTransparentDialogBase::classCTransparentDialogBase = {"CTransparentDialogBase",
                                                                                  &CDialog::classCDialog};

}  // namespace UI
