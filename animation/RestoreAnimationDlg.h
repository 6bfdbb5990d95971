// The progress window of a restore job, the backup window's twin: its own
// template, icon, frames, event and completion picture, a cancel that also
// fades out, and a completion view that only shrinks the progress controls.
#pragma once

#include <atomic>
#include <memory>

#include "Afx.h"
#include "AccessibleNames.h"
#include "AppPath.h"
#include "BmpProgressCtrl.h"
#include "MyButton.h"
#include "ProgressDialog.h"
#include "TaskbarProgress.h"
#include "TransparentDialogBase.h"

class CRestoreAnimationDlg : public UI::CTransparentDialogBase {
public:
    static const CRuntimeClass classCRestoreAnimationDlg;
    static const ProgressDialogTraits kTraits;

    CRestoreAnimationDlg();

    const CRuntimeClass* GetRuntimeClass() const override { return &classCRestoreAnimationDlg; }
    ~CRestoreAnimationDlg() override;
    static const CMessageMap* GetThisMessageMap();
    const CMessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void OnClickClose();
    void OnPaint();
    void OnClickHide();
    void OnClickCancel();
    LRESULT OnProgressMessage(WPARAM wParam, LPARAM lParam);
    void OnClickRecordLink();
    void ShowCompletion();

    static DWORD WINAPI AnimationThreadProc(LPVOID pParam);
    static DWORD WINAPI ProgressThreadProc(LPVOID pParam);

    HICON m_hIcon = nullptr;
    CMyButton m_btnClose;
    CMyButton m_btnHide;
    CMyButton m_btnCancel;
    CMyButton m_btnRecordLink;
    CMyButton m_btnErrorBadge;
    CMyButton m_btnOkBadge;
    CBmpProgressCtrl m_progress;
    int m_nDlgWidth = 0;
    int m_nDlgHeight = 0;
    // Both workers are owned and joined by the dialog.
    CHandle m_hAnimationThread;
    CHandle m_hProgressThread;
    std::atomic<BOOL> m_bRunning{FALSE};
    std::atomic<BOOL> m_bSuccess{TRUE};
    // Filled before the base is constructed: no initialiser.
    wchar_t m_szFirstFrame[kAppPathLength];
    std::shared_ptr<CProgressDialogGuards> m_pGuards = std::make_shared<CProgressDialogGuards>();
    // COM for the taskbar list and the annotation service below, entered by
    // the user-interface thread, which constructs the dialog and runs its
    // window. Declared before both, it is left after they let go of theirs.
    CComApartment m_comApartment;
    // Beyond the picture: the bar on the taskbar button, and the buttons'
    // names for screen readers.
    CTaskbarProgress m_taskbar;
    CAccessibleNames m_accessibleNames;

    friend class CProgressDialog<CRestoreAnimationDlg>;
};

inline const CRuntimeClass CRestoreAnimationDlg::classCRestoreAnimationDlg = {
    "CRestoreAnimationDlg", &UI::CTransparentDialogBase::classCTransparentDialogBase};
