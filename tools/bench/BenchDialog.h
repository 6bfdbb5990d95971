// The progress dialog as the benchmarks drive it in their own process: the
// layered base and the skinned controls of the program, with the backup
// dialog's seven children in its template order, placed as that dialog
// places them in its progress view and in its completion view.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <string>

#include "BmpProgressCtrl.h"
#include "MyButton.h"
#include "TransparentDialogBase.h"

class CBenchDialog : public UI::CTransparentDialogBase {
public:
    static constexpr int kFrames = 10;

    // GDI+ must have been started. No fade runs beside the measurements: the
    // picture is composed at full opacity from the start.
    CBenchDialog();
    ~CBenchDialog() override;

    BOOL Create();
    BOOL OnInitDialog() override;

    // Frame 1 with cancel, hide and the bar at nPercent; the other four
    // children without size.
    void ShowProgressView(int nPercent);
    // The completion picture with the OK badge, close and the record link;
    // cancel, hide and the bar hidden without size at (55, 55), the error
    // badge without size.
    void ShowCompletionView();

    // Frame n (1 to 10) loaded in place of the current one; from any thread.
    void LoadFrame(int n);
    // One animation frame as the program plays it: the frame loaded, the
    // dialog invalidated, and the paints that follow dispatched (the
    // composition, then the children's own).
    void PlayFrame(int n);

    // Median wall milliseconds of a whole composition (picture, children,
    // push), and of the push alone of the section it composed.
    double MedianCompositionMs(int nSamples);
    double MedianPushMs(int nSamples);

    // CPU milliseconds of each step a frame takes in the progress view,
    // summed over the frames played step by step.
    struct FrameSteps {
        double load = 0;          // next frame loaded and swapped in, the last one deleted
        double setUp = 0;         // screen context, section, memory context, Graphics, and their release
        double picture = 0;       // the frame drawn into the section
        double cancel = 0;        // each child printed into a bitmap and drawn
        double hide = 0;
        double bar = 0;
        double skipped = 0;       // the zero-size children passed over, the caret check
        double push = 0;          // UpdateLayeredWindow
        double buttonPaints = 0;  // cancel and hide painting themselves after the invalidation
        double barPaint = 0;      // the bar likewise
        double loop = 0;          // the message loop afterwards
        double Steps() const { return load + setUp + picture + cancel + hide + bar + skipped + push; }
        // Every figure divided by nFrames.
        FrameSteps PerFrame(int nFrames) const;
    };
    // Plays nFrames frames step by step and adds their steps to sums.
    void MeasureFrameSteps(int nFrames, FrameSteps& sums);

    CMyButton m_btnClose;
    CMyButton m_btnCancel;
    CMyButton m_btnHide;
    CMyButton m_btnRecordLink;
    CMyButton m_btnErrorBadge;
    CMyButton m_btnOkBadge;
    CBmpProgressCtrl m_progress;

private:
    std::wstring m_frames[kFrames];
    std::wstring m_completed;
};
