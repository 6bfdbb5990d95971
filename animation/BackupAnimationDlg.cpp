#include "BackupAnimationDlg.h"

#include "QuillonAnimations.h"
#include "resource.h"

using Impl = CProgressDialog<CBackupAnimationDlg>;

const ProgressDialogTraits CBackupAnimationDlg::kTraits = {
    IDD_BACKUP_ANIMATION,
    IDI_BACKUP,
    Kestrel::kBackupWindowTitleW,
    L"img\\Animation\\Backup\\a-1.png",
    L"img\\Animation\\Backup\\a-%d.png",
    10,
    L"img\\Animation\\Backup\\backup_completed.png",
    &g_eventProgressBackup,
    IDC_BACKUP_CLOSE,
    IDC_BACKUP_CANCEL,
    IDC_BACKUP_HIDE,
    IDC_BACKUP_PROGRESS,
    IDC_BACKUP_RECORDLINK,
    IDC_BACKUP_ERROR_BADGE,
    IDC_BACKUP_OK_BADGE,
    Kestrel::kTextCaption,
    0,      // no pause before the completion view
    true,   // the progress controls are hidden
    false,  // no fade-out on cancel
    false,  // the log viewer has no owner
};

// Frame 1's path is resolved into the member before the base, which loads
// it as the background picture, is constructed.
// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): an initialiser would wipe the path the base has loaded
CBackupAnimationDlg::CBackupAnimationDlg()
    : CTransparentDialogBase(IDD_BACKUP_ANIMATION, MakeAppPath(kTraits.pszFirstFrame, m_szFirstFrame)) {
    Impl::Construct(*this);
}

CBackupAnimationDlg::~CBackupAnimationDlg() { Impl::Destroy(*this); }

const CMessageMap* CBackupAnimationDlg::GetThisMessageMap() {
    // clang-format off
    static const CMessageMap map(CTransparentDialogBase::GetThisMessageMap(), {
        Msg::Command(IDC_BACKUP_CLOSE, BN_CLICKED, &CBackupAnimationDlg::OnClickClose),
        Msg::Message(WM_PAINT, &CBackupAnimationDlg::OnPaint),
        Msg::Command(IDC_BACKUP_HIDE, BN_CLICKED, &CBackupAnimationDlg::OnClickHide),
        Msg::Command(IDC_BACKUP_CANCEL, BN_CLICKED, &CBackupAnimationDlg::OnClickCancel),
        Msg::Registered(Kestrel::kMsgProgressW, &CBackupAnimationDlg::OnProgressMessage),
        Msg::Command(IDC_BACKUP_RECORDLINK, BN_CLICKED, &CBackupAnimationDlg::OnClickRecordLink),
    });
    // clang-format on
    return &map;
}

BOOL CBackupAnimationDlg::OnInitDialog() { return Impl::OnInitDialog(*this); }
void CBackupAnimationDlg::OnOK() {}
void CBackupAnimationDlg::OnCancel() { OnClickCancel(); }

void CBackupAnimationDlg::OnClickClose() { Impl::OnClickClose(*this); }
void CBackupAnimationDlg::OnPaint() { Impl::OnPaint(*this); }
void CBackupAnimationDlg::OnClickHide() { Impl::OnClickHide(*this); }
void CBackupAnimationDlg::OnClickCancel() { Impl::OnClickCancel(*this); }
LRESULT CBackupAnimationDlg::OnProgressMessage(WPARAM wParam, LPARAM lParam) {
    return Impl::OnProgressMessage(*this, wParam, lParam);
}
void CBackupAnimationDlg::OnClickRecordLink() { Impl::OnClickRecordLink(*this); }
void CBackupAnimationDlg::ShowCompletion() { Impl::ShowCompletion(*this); }

DWORD WINAPI CBackupAnimationDlg::AnimationThreadProc(LPVOID pParam) { return Impl::AnimationThread(pParam); }
DWORD WINAPI CBackupAnimationDlg::ProgressThreadProc(LPVOID pParam) { return Impl::ProgressThread(pParam); }
