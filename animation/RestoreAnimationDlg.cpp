#include "RestoreAnimationDlg.h"

#include "QuillonAnimations.h"
#include "resource.h"

using Impl = CProgressDialog<CRestoreAnimationDlg>;

const ProgressDialogTraits CRestoreAnimationDlg::kTraits = {
    IDD_RESTORE_ANIMATION,
    IDI_RESTORE,
    Kestrel::kRestoreWindowTitleW,
    L"img\\Animation\\Restore\\aa-1.png",
    L"img\\Animation\\Restore\\aa-%d.png",
    12,
    L"img\\Animation\\Restore\\restore_completed.png",
    &g_eventProgressRestore,
    IDC_RESTORE_CLOSE,
    IDC_RESTORE_CANCEL,
    IDC_RESTORE_HIDE,
    IDC_RESTORE_PROGRESS,
    IDC_RESTORE_RECORDLINK,
    IDC_RESTORE_ERROR_BADGE,
    IDC_RESTORE_OK_BADGE,
    Kestrel::kTextRestoreCaption,
    50,     // the animation gets 50 ms to stop before the completion view
    false,  // the progress controls are only shrunk, and keep the keyboard
    true,   // a cancel fades out
    true,   // the log viewer is owned by the dialog
};

// Frame 1's path is resolved into the member before the base, which loads
// it as the background picture, is constructed.
// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): an initialiser would wipe the path the base has loaded
CRestoreAnimationDlg::CRestoreAnimationDlg()
    : CTransparentDialogBase(IDD_RESTORE_ANIMATION, MakeAppPath(kTraits.pszFirstFrame, m_szFirstFrame)) {
    Impl::Construct(*this);
}

CRestoreAnimationDlg::~CRestoreAnimationDlg() { Impl::Destroy(*this); }

const CMessageMap* CRestoreAnimationDlg::GetThisMessageMap() {
    // clang-format off
    static const CMessageMap map(CTransparentDialogBase::GetThisMessageMap(), {
        Msg::Command(IDC_RESTORE_HIDE, BN_CLICKED, &CRestoreAnimationDlg::OnClickHide),
        Msg::Command(IDC_RESTORE_CLOSE, BN_CLICKED, &CRestoreAnimationDlg::OnClickClose),
        Msg::Message(WM_PAINT, &CRestoreAnimationDlg::OnPaint),
        Msg::Command(IDC_RESTORE_CANCEL, BN_CLICKED, &CRestoreAnimationDlg::OnClickCancel),
        Msg::Registered(Kestrel::kMsgProgressW, &CRestoreAnimationDlg::OnProgressMessage),
        Msg::Command(IDC_RESTORE_RECORDLINK, BN_CLICKED, &CRestoreAnimationDlg::OnClickRecordLink),
    });
    // clang-format on
    return &map;
}

BOOL CRestoreAnimationDlg::OnInitDialog() { return Impl::OnInitDialog(*this); }
void CRestoreAnimationDlg::OnOK() {}
void CRestoreAnimationDlg::OnCancel() { OnClickCancel(); }

void CRestoreAnimationDlg::OnClickHide() { Impl::OnClickHide(*this); }
void CRestoreAnimationDlg::OnClickClose() { Impl::OnClickClose(*this); }
void CRestoreAnimationDlg::OnPaint() { Impl::OnPaint(*this); }
void CRestoreAnimationDlg::OnClickCancel() { Impl::OnClickCancel(*this); }
LRESULT CRestoreAnimationDlg::OnProgressMessage(WPARAM wParam, LPARAM lParam) {
    return Impl::OnProgressMessage(*this, wParam, lParam);
}
void CRestoreAnimationDlg::OnClickRecordLink() { Impl::OnClickRecordLink(*this); }
void CRestoreAnimationDlg::ShowCompletion() { Impl::ShowCompletion(*this); }

DWORD WINAPI CRestoreAnimationDlg::AnimationThreadProc(LPVOID pParam) { return Impl::AnimationThread(pParam); }
DWORD WINAPI CRestoreAnimationDlg::ProgressThreadProc(LPVOID pParam) { return Impl::ProgressThread(pParam); }
