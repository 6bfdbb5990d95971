#include "QuillonAnimations.h"

#include <gdiplus.h>
#include <shellapi.h>

#include "AnimationTrace.h"
#include "BackupAnimationDlg.h"
#include "KestrelNames.h"
#include "OutsideLibs.h"
#include "RestoreAnimationDlg.h"

// Defined in this order: the events and the message id exist before the
// application object is constructed.
CHandle g_eventProgressBackup(::CreateEventW(nullptr, FALSE, FALSE, Kestrel::kEventProgressBackupW));
CHandle g_eventProgressRestore(::CreateEventW(nullptr, FALSE, FALSE, Kestrel::kEventProgressRestoreW));
const UINT g_nProgressMessage = ::RegisterWindowMessageW(Kestrel::kMsgProgressW);
// Registered by every program of the product, this one included, although
// only the agent and the main program use them.
const UINT g_nUpdateDriveListMessage = ::RegisterWindowMessageW(Kestrel::kMsgUpdateDriveListW);
const UINT g_nClickFirstButtonMessage = ::RegisterWindowMessageW(Kestrel::kMsgClickFirstButtonW);
const UINT g_nSaveSetupMessage = ::RegisterWindowMessageW(Kestrel::kMsgSaveSetupW);
const UINT g_nDesktopDriveChangeMessage = ::RegisterWindowMessageW(Kestrel::kMsgDesktopDriveChangeW);

// What the framework stops and traces goes to this program's trace file.
const CTraceSink g_traceSink([](const char* pszLine) { CAnimationTrace::Write("%s", pszLine); });

const wchar_t** g_pTextTable = nullptr;
ULONG_PTR g_gdiplusToken = 0;

CQuillonAnimationsApp theApp;

const wchar_t* TextEntry(int nIndex) {
    const wchar_t** table = g_pTextTable;
    return table != nullptr ? table[nIndex] : nullptr;
}

namespace {

bool SameWordIgnoringCase(const wchar_t* a, const wchar_t* b) {
    return ::CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

CQuillonAnimationsApp::Job CQuillonAnimationsApp::ParseCommandLine() {
    int nArgs = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &nArgs);
    if (argv == nullptr) return Job::None;

    Job job = Job::None;
    if (nArgs >= 2) {
        if (SameWordIgnoringCase(argv[1], Kestrel::kWordBackupW))
            job = Job::Backup;
        else if (SameWordIgnoringCase(argv[1], Kestrel::kWordRestoreW))
            job = Job::Restore;
    }
    if (job != Job::None) {
        // The starter may pass "Shutdown" or "Remove" after the job word: the
        // second word when there are exactly two, else the third. The word is
        // compared and no behaviour hangs on it.
        const int nWords = nArgs - 1;
        const wchar_t* pszWord = nWords == 2 ? argv[2] : nWords >= 3 ? argv[3] : nullptr;
        [[maybe_unused]] const bool bShutdownOrRemove =
            pszWord != nullptr && (SameWordIgnoringCase(pszWord, Kestrel::kWordShutdownW) ||
                                   SameWordIgnoringCase(pszWord, Kestrel::kWordRemoveW));
    }
    ::LocalFree(argv);
    return job;
}

void CQuillonAnimationsApp::ShowAlreadyRunningNotice() {
    ::MessageBoxW(nullptr, TextEntry(Kestrel::kTextAlreadyRunning), TextEntry(Kestrel::kTextCaption), MB_SETFOREGROUND);
}

BOOL CQuillonAnimationsApp::InitInstance() {
    CWinApp::InitInstance();

    // A missing or unknown job word ends the program before the strings
    // library, GDI+ or the mutex are touched.
    const Job job = ParseCommandLine();
    if (job == Job::None) return FALSE;

    InitAPStringW(Kestrel::kGlossaMode, LanguageType(), &g_pTextTable);

    Gdiplus::GdiplusStartupInput input;  // version 1, no callback, thread and codecs not suppressed
    Gdiplus::GdiplusStartup(&g_gdiplusToken, &input, nullptr);

    // Closed last, as this function returns, after the hand-back. A second
    // instance's handle is to the first instance's mutex; closing it leaves
    // that instance's ownership untouched.
    const CHandle mutex(::CreateMutexW(nullptr, TRUE, Kestrel::kMutexAnimationW));
    if (!mutex || ::GetLastError() == ERROR_ALREADY_EXISTS) {
        ShowAlreadyRunningNotice();
        return FALSE;
    }

    // The dialog holds COM (apartment-threaded) on this thread while it
    // lives, for its taskbar progress and its button names.
    if (job == Job::Backup) {
        CBackupAnimationDlg dlg;
        m_pMainWnd = &dlg;
        dlg.DoModal();
    } else {
        CRestoreAnimationDlg dlg;
        m_pMainWnd = &dlg;
        dlg.DoModal();
    }
    m_pMainWnd = nullptr;

    // Hand the screen back to the main program's window.
    ::Sleep(100);
    HWND hMain = ::FindWindowW(Kestrel::kDialogClassW, Kestrel::kMainWindowTitleW);
    if (hMain != nullptr) {
        ::ShowWindow(hMain, SW_SHOW);
        ::SetForegroundWindow(hMain);
    }
    return FALSE;
}

int CQuillonAnimationsApp::ExitInstance() {
    // A worker that its dialog did not wait for may still be loading a
    // picture: GDI+ stays up under it, and goes with the process.
    if (g_gdiplusToken != 0 && g_nWorkerPictures == 0) {
        Gdiplus::GdiplusShutdown(g_gdiplusToken);
        g_gdiplusToken = 0;
    }
    // On every path, also when the table was never loaded.
    TerminateAPStringW(&g_pTextTable);
    return CWinApp::ExitInstance();
}
