#include "Dialog.h"

#include <commctrl.h>

#include <cstdio>

#include "TraceSink.h"
#include "WinApp.h"

namespace {

// A template may hold common controls (a progress bar): their classes must
// be registered before the dialog is made from it.
void RegisterControlClasses() {
    static const BOOL bRegistered = [] {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
        return ::InitCommonControlsEx(&icc);
    }();
    (void)bRegistered;
}

}  // namespace

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

const CMessageMap* CDialog::GetThisMessageMap() {
    // Enter and Esc (and the OK and Cancel buttons) reach the virtual handlers.
    // clang-format off
    static const CMessageMap map(CWnd::GetThisMessageMap(), {
        Msg::Command(IDOK, BN_CLICKED, &CDialog::OnIdOk),
        Msg::Command(IDCANCEL, BN_CLICKED, &CDialog::OnIdCancel),
    });
    // clang-format on
    return &map;
}

INT_PTR CDialog::DoModal() {
    HWND hParent = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
    RegisterControlClasses();
    HookWindowCreate(this);
    INT_PTR result = ::DialogBoxParam(AfxGetInstanceHandle(), MAKEINTRESOURCE(m_nIDTemplate), hParent,
                                      &CDialog::AfxDlgProc, reinterpret_cast<LPARAM>(this));
    UnhookWindowCreate();
    return result;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    m_nIDTemplate = nIDTemplate;
    m_pParentWnd = pParentWnd;
    HWND hParent = pParentWnd != nullptr ? pParentWnd->m_hWnd : nullptr;
    RegisterControlClasses();
    HookWindowCreate(this);
    HWND hWnd = ::CreateDialogParam(AfxGetInstanceHandle(), MAKEINTRESOURCE(nIDTemplate), hParent, &CDialog::AfxDlgProc,
                                    reinterpret_cast<LPARAM>(this));
    UnhookWindowCreate();
    return hWnd != nullptr;
}

void CDialog::EndDialog(int nResult) {
    if (m_hWnd != nullptr) ::EndDialog(m_hWnd, nResult);
}

INT_PTR CALLBACK CDialog::AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE;
    auto* pDlg = reinterpret_cast<CDialog*>(lParam);
    if (pDlg == nullptr) return TRUE;
    try {
        // Normally the creation hook has bound the window already.
        if (pDlg->m_hWnd == nullptr) pDlg->SubclassWindow(hWnd);
        if (pDlg->m_hWnd != hWnd) return TRUE;
        return pDlg->OnInitDialog();
    } catch (...) {
        // As in any window procedure: stopped here, and traced.
        char szWhere[96];
        // NOLINTNEXTLINE(cert-err33-c): a cut-short name is traced as it is
        std::snprintf(szWhere, sizeof(szWhere), "%s, WM_INITDIALOG,", pDlg->GetRuntimeClass()->m_lpszClassName);
        CTraceSink::WriteCaught(szWhere);
        return TRUE;
    }
}
