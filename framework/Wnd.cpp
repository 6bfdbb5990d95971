#include "Wnd.h"

#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "TraceSink.h"

namespace {

// HWND -> object. Each window belongs to one thread, but a program may run
// windows on several threads, which all look them up here: the map is locked.
std::mutex g_mapLock;
std::unordered_map<HWND, CWnd*> g_map;

// The object whose window this thread is creating, bound by the CBT hook on
// the first creation notification (before WM_NCCREATE reaches the window).
thread_local CWnd* t_pWndInit = nullptr;
thread_local HHOOK t_hHook = nullptr;

// Inside a catch handler at one of the framework's edges with the platform:
// traces where the exception was stopped. The class name is taken before
// the call that threw, since that call may have deleted the object.
void TraceCaughtAt(const char* pszClass, const char* pszWhat) noexcept {
    char szWhere[128];
    // NOLINTNEXTLINE(cert-err33-c): a cut-short name is traced as it is
    std::snprintf(szWhere, sizeof(szWhere), "%s, %s,", pszClass, pszWhat);
    CTraceSink::WriteCaught(szWhere);
}

}  // namespace

const CMessageMap* CWnd::GetThisMessageMap() {
    // clang-format off
    static const CMessageMap map(nullptr, {});
    // clang-format on
    return &map;
}

CWnd::~CWnd() {
    // A window that outlives its object keeps working with its previous
    // procedure; it must never call into a destroyed object.
    if (m_hWnd != nullptr) {
        if (m_pfnSuper != nullptr)
            UnsubclassWindow();
        else
            Detach();
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    std::lock_guard<std::mutex> lock(g_mapLock);
    auto it = g_map.find(hWnd);
    return it == g_map.end() ? nullptr : it->second;
}

BOOL CWnd::Attach(HWND hWnd) {
    if (hWnd == nullptr || m_hWnd != nullptr) return FALSE;
    std::lock_guard<std::mutex> lock(g_mapLock);
    if (!g_map.emplace(hWnd, this).second) return FALSE;
    m_hWnd = hWnd;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hWnd = m_hWnd;
    if (hWnd != nullptr) {
        std::lock_guard<std::mutex> lock(g_mapLock);
        auto it = g_map.find(hWnd);
        if (it != g_map.end() && it->second == this) g_map.erase(it);
    }
    m_hWnd = nullptr;
    return hWnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
    if (!::IsWindow(hWnd) || !Attach(hWnd)) return FALSE;
    auto pfnOld = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::AfxWndProc)));
    if (pfnOld == nullptr) {
        Detach();
        return FALSE;
    }
    if (pfnOld != &CWnd::AfxWndProc) m_pfnSuper = pfnOld;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    if (pParent == nullptr) return FALSE;
    return SubclassWindow(::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID)));
}

HWND CWnd::UnsubclassWindow() {
    if (m_pfnSuper != nullptr && ::IsWindow(m_hWnd)) {
        ::SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    }
    m_pfnSuper = nullptr;
    return Detach();
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && lParam != 0) {
        CWnd* pControl = FromHandlePermanent(reinterpret_cast<HWND>(lParam));
        LRESULT result = 0;
        if (pControl != nullptr && pControl != this && pControl->OnChildNotify(message, wParam, lParam, &result)) {
            return result;
        }
    }
    if (const CMessageEntry* entry = GetMessageMap()->Find(message, wParam)) {
        return entry->call(*this, wParam, lParam);
    }
    // Owner draw goes back to the control named by hwndItem: the parent
    // forwards what the platform sends it, and a control that sends
    // WM_DRAWITEM about itself reaches its own DrawItem the same way.
    if (message == WM_DRAWITEM && wParam != 0) {
        auto* pDis = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam);
        if (pDis != nullptr && pDis->CtlType != ODT_MENU) {
            CWnd* pControl = FromHandlePermanent(pDis->hwndItem);
            if (pControl != nullptr && pControl->OnDrawItemReflect(pDis)) return TRUE;
        }
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper != nullptr) return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() { return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam); }

LRESULT CWnd::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    const CurrentMessage saved = m_current;
    m_current = {message, wParam, lParam};
    LRESULT result = 0;
    try {
        result = WindowProc(message, wParam, lParam);
    } catch (...) {
        // No exception may cross a window procedure: the platform's frames
        // between here and the message loop cannot unwind. The message is
        // answered 0, and the trace keeps what was stopped.
        result = 0;
        char szMessage[24];
        // NOLINTNEXTLINE(cert-err33-c): always fits
        std::snprintf(szMessage, sizeof(szMessage), "message 0x%04X", message);
        TraceCaughtAt(GetRuntimeClass()->m_lpszClassName, szMessage);
    }
    m_current = saved;
    return result;
}

LRESULT CALLBACK CWnd::AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only Dispatch runs the message map inside a try; what runs around it
    // here is guarded the same way, since no exception may unwind through
    // the platform's frames.
    CWnd* pWnd = nullptr;
    try {
        pWnd = FromHandlePermanent(hWnd);
    } catch (...) {
        // The object cannot be found: the window is served as an unbound one.
        TraceCaughtAt("CWnd", "looking up a window");
    }
    if (pWnd == nullptr) return ::DefWindowProc(hWnd, message, wParam, lParam);
    const char* const pszClass = pWnd->GetRuntimeClass()->m_lpszClassName;
    ++pWnd->m_nMessageDepth;
    LRESULT result = pWnd->Dispatch(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        try {
            pWnd->UnsubclassWindow();
        } catch (...) {
            TraceCaughtAt(pszClass, "unbinding at WM_NCDESTROY");
        }
        pWnd->m_bFinalPending = true;
    }
    // The final clean-up waits for the outermost message of the window: a
    // handler that destroyed its own window is still running above a nested
    // WM_NCDESTROY, and the object may delete itself in PostNcDestroy.
    if (--pWnd->m_nMessageDepth == 0 && pWnd->m_bFinalPending) {
        pWnd->m_bFinalPending = false;
        try {
            pWnd->PostNcDestroy();
        } catch (...) {
            TraceCaughtAt(pszClass, "PostNcDestroy");
        }
    }
    return result;
}

void CWnd::HookWindowCreate(CWnd* pWnd) {
    t_pWndInit = pWnd;
    if (t_hHook == nullptr) {
        t_hHook = ::SetWindowsHookEx(WH_CBT, &CWnd::CbtHookProc, nullptr, ::GetCurrentThreadId());
    }
}

bool CWnd::UnhookWindowCreate() {
    if (t_hHook != nullptr) {
        ::UnhookWindowsHookEx(t_hHook);
        t_hHook = nullptr;
    }
    const bool bound = t_pWndInit == nullptr;
    t_pWndInit = nullptr;
    return bound;
}

LRESULT CALLBACK CWnd::CbtHookProc(int nCode, WPARAM wParam, LPARAM lParam) {
    HHOOK hHook = t_hHook;
    if (nCode == HCBT_CREATEWND && t_pWndInit != nullptr) {
        CWnd* pWnd = t_pWndInit;
        t_pWndInit = nullptr;
        try {
            pWnd->SubclassWindow(reinterpret_cast<HWND>(wParam));
        } catch (...) {
            // The window is made unbound; a dialog is bound again at
            // WM_INITDIALOG, and the creator sees whether it was.
            TraceCaughtAt(pWnd->GetRuntimeClass()->m_lpszClassName, "creation hook");
        }
        UnhookWindowCreate();
    }
    return ::CallNextHookEx(hHook, nCode, wParam, lParam);
}

void CWnd::CenterWindow() {
    RECT rcWnd, rcDesktop;
    ::GetWindowRect(m_hWnd, &rcWnd);
    ::GetWindowRect(::GetDesktopWindow(), &rcDesktop);
    const int width = rcWnd.right - rcWnd.left;
    const int height = rcWnd.bottom - rcWnd.top;
    const int x = rcDesktop.left + (rcDesktop.right - rcDesktop.left - width) / 2;
    const int y = rcDesktop.top + (rcDesktop.bottom - rcDesktop.top - height) / 2;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::DestroyWindow() { return m_hWnd != nullptr && ::DestroyWindow(m_hWnd); }

BOOL CWnd::ModifyStyleImpl(int nIndex, DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    const DWORD dwOld = static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, nIndex));
    const DWORD dwNew = (dwOld & ~dwRemove) | dwAdd;
    ::SetLastError(0);
    if (::SetWindowLongPtr(m_hWnd, nIndex, static_cast<LONG_PTR>(dwNew)) == 0 && ::GetLastError() != 0) {
        return FALSE;
    }
    if (nFlags != 0) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    }
    return TRUE;
}
