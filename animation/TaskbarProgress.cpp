#include "TaskbarProgress.h"

#include <algorithm>

#include "Afx.h"
#include "AnimationTrace.h"

namespace {

constexpr wchar_t kPropName[] = L"KestrelTaskbarProgress";
// The procedure this subclass calls on: it stays with the window if someone
// subclassed it after us, so that their chain still reaches the rest.
constexpr wchar_t kPrevPropName[] = L"KestrelTaskbarProgressNext";
constexpr ULONGLONG kTotal = 100;

// Posted to the window by a report from another thread.
UINT RefreshMessage() {
    static const UINT s_nMessage = ::RegisterWindowMessageW(L"KestrelTaskbarProgressRefresh");
    return s_nMessage;
}

const char* StateName(TBPFLAG state) {
    switch (state) {
    case TBPF_NOPROGRESS:
        return "none";
    case TBPF_INDETERMINATE:
        return "indeterminate";
    case TBPF_NORMAL:
        return "normal";
    case TBPF_ERROR:
        return "error";
    case TBPF_PAUSED:
        return "paused";
    }
    return "?";
}

class CPlatformTaskbarButton : public ITaskbarButton {
public:
    explicit CPlatformTaskbarButton(CComPtr<ITaskbarList3> pList) : m_pList(std::move(pList)) {}

    HRESULT SetProgressState(HWND hWnd, TBPFLAG state) override { return m_pList->SetProgressState(hWnd, state); }
    HRESULT SetProgressValue(HWND hWnd, ULONGLONG nCompleted, ULONGLONG nTotal) override {
        return m_pList->SetProgressValue(hWnd, nCompleted, nTotal);
    }

private:
    CComPtr<ITaskbarList3> m_pList;
};

class CTracedTaskbarButton : public ITaskbarButton {
public:
    explicit CTracedTaskbarButton(std::unique_ptr<ITaskbarButton> pButton) : m_pButton(std::move(pButton)) {}

    HRESULT SetProgressState(HWND hWnd, TBPFLAG state) override {
        const HRESULT hr = m_pButton->SetProgressState(hWnd, state);
        CAnimationTrace::Write("taskbar state %s -> 0x%08lx", StateName(state), static_cast<unsigned long>(hr));
        return hr;
    }
    HRESULT SetProgressValue(HWND hWnd, ULONGLONG nCompleted, ULONGLONG nTotal) override {
        const HRESULT hr = m_pButton->SetProgressValue(hWnd, nCompleted, nTotal);
        CAnimationTrace::Write("taskbar value %llu/%llu -> 0x%08lx", nCompleted, nTotal,
                               static_cast<unsigned long>(hr));
        return hr;
    }

private:
    std::unique_ptr<ITaskbarButton> m_pButton;
};

}  // namespace

CTaskbarProgress::CTaskbarProgress() : CTaskbarProgress(&CTaskbarProgress::MakePlatformButton) {}

CTaskbarProgress::CTaskbarProgress(ButtonFactory factory) : m_factory(std::move(factory)) {}

CTaskbarProgress::~CTaskbarProgress() {
    // A window that outlives the object must not call into it.
    if (m_hWnd.load() != nullptr) Detach();
}

UINT CTaskbarProgress::ButtonCreatedMessage() {
    static const UINT s_nMessage = ::RegisterWindowMessageW(L"TaskbarButtonCreated");
    return s_nMessage;
}

std::unique_ptr<ITaskbarButton> CTaskbarProgress::MakePlatformButton() {
    CComPtr<ITaskbarList3> pList;
    HRESULT hr =
        ::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, pList.PutVoid());
    if (SUCCEEDED(hr)) {
        hr = pList->HrInit();
        if (FAILED(hr)) pList.Reset();
    }
    CAnimationTrace::Write("taskbar list -> 0x%08lx", static_cast<unsigned long>(hr));
    if (!pList) return nullptr;
    std::unique_ptr<ITaskbarButton> pButton = std::make_unique<CPlatformTaskbarButton>(std::move(pList));
    if (CAnimationTrace::IsOn()) pButton = std::make_unique<CTracedTaskbarButton>(std::move(pButton));
    return pButton;
}

void CTaskbarProgress::Attach(HWND hWnd) {
    if (m_hWnd.load() != nullptr || !::IsWindow(hWnd)) return;
    m_nThreadId = ::GetCurrentThreadId();
    const auto pfnPrev = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hWnd, GWLP_WNDPROC));
    if (pfnPrev == nullptr || !::SetPropW(hWnd, kPropName, this) ||
        !::SetPropW(hWnd, kPrevPropName, reinterpret_cast<HANDLE>(pfnPrev))) {
        ::RemovePropW(hWnd, kPropName);
        return;
    }
    m_pfnPrev = pfnPrev;
    ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CTaskbarProgress::SubclassProc));
    m_hWnd = hWnd;
    // An elevated program gets the shell's announcement only through the
    // message filter. Found at run time: it is there from Windows 7 on.
    using ChangeFilterEx = BOOL(WINAPI*)(HWND, UINT, DWORD, PCHANGEFILTERSTRUCT);
    if (HMODULE hUser = ::GetModuleHandleW(L"user32.dll")) {
        if (FARPROC pfn = ::GetProcAddress(hUser, "ChangeWindowMessageFilterEx")) {
            reinterpret_cast<ChangeFilterEx>(reinterpret_cast<void*>(pfn))(hWnd, ButtonCreatedMessage(), MSGFLT_ALLOW,
                                                                           nullptr);
        }
    }
}

void CTaskbarProgress::Detach() {
    HWND hWnd = m_hWnd.exchange(nullptr);
    if (hWnd == nullptr) return;
    // Only when ours is still the window's procedure: otherwise whoever
    // came after us would be cut off.
    if (::GetWindowLongPtrW(hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CTaskbarProgress::SubclassProc)) {
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnPrev));
        ::RemovePropW(hWnd, kPrevPropName);
    }
    ::RemovePropW(hWnd, kPropName);
    m_pButton.reset();
}

void CTaskbarProgress::SetPos(int nPos) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_phase != Phase::Running) return;
        m_nPos = std::clamp(nPos, 0, static_cast<int>(kTotal));
    }
    RequestShow();
}

void CTaskbarProgress::Complete(bool bSuccess) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_phase != Phase::Running) return;
        m_phase = bSuccess ? Phase::Succeeded : Phase::Failed;
    }
    RequestShow();
}

void CTaskbarProgress::RequestShow() {
    HWND hWnd = m_hWnd.load();
    if (hWnd == nullptr) return;
    // The post carries nothing: the window's thread shows what is reported
    // by then, so a late post never shows an old position.
    if (::GetCurrentThreadId() == m_nThreadId)
        Show();
    else
        ::PostMessageW(hWnd, RefreshMessage(), 0, 0);
}

LRESULT CALLBACK CTaskbarProgress::SubclassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* pThis = static_cast<CTaskbarProgress*>(::GetPropW(hWnd, kPropName));
    if (pThis != nullptr) return pThis->OnMessage(hWnd, message, wParam, lParam);
    // Detached while a later subclass still calls on us: pass everything on.
    const auto pfnNext = reinterpret_cast<WNDPROC>(::GetPropW(hWnd, kPrevPropName));
    if (message == WM_NCDESTROY) ::RemovePropW(hWnd, kPrevPropName);
    if (pfnNext == nullptr) return ::DefWindowProcW(hWnd, message, wParam, lParam);
    return ::CallWindowProcW(pfnNext, hWnd, message, wParam, lParam);
}

LRESULT CTaskbarProgress::OnMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const WNDPROC pfnPrev = m_pfnPrev;
    if (message == RefreshMessage()) {
        Show();
        return 0;
    }
    if (message == ButtonCreatedMessage()) {
        OnButtonCreated();
    } else if (message == WM_DESTROY) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_phase = Phase::Ended;
        }
        Show();
    } else if (message == WM_NCDESTROY) {
        // Out of the chain before the framework lets go of the window.
        Detach();
    }
    return ::CallWindowProcW(pfnPrev, hWnd, message, wParam, lParam);
}

void CTaskbarProgress::OnButtonCreated() {
    // Announced again when the shell restarts: a new list is told
    // everything anew.
    m_pButton = m_factory ? m_factory() : nullptr;
    m_bPhaseShown = false;
    m_shownState = TBPF_NOPROGRESS;
    m_nShownValue = -1;
    Show();
}

void CTaskbarProgress::Show() {
    if (m_pButton == nullptr) return;
    Phase phase;
    int nPos;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        phase = m_phase;
        nPos = m_nPos;
    }
    // The end states are shown once; later reports find them frozen.
    if (m_bPhaseShown && m_shownPhase == phase && phase != Phase::Running) return;
    switch (phase) {
    case Phase::Running:
        ShowState(TBPF_NORMAL);
        ShowValue(nPos);
        break;
    case Phase::Succeeded:
        ShowState(TBPF_NORMAL);
        ShowValue(static_cast<int>(kTotal));
        ShowState(TBPF_NOPROGRESS);
        break;
    case Phase::Failed:
        ShowState(TBPF_NORMAL);
        ShowValue(static_cast<int>(kTotal));
        ShowState(TBPF_ERROR);
        break;
    case Phase::Ended:
        ShowState(TBPF_NOPROGRESS);
        break;
    }
    m_bPhaseShown = true;
    m_shownPhase = phase;
}

void CTaskbarProgress::ShowState(TBPFLAG state) {
    if (m_pButton == nullptr || m_shownState == state) return;
    // A list that fails once is not asked again until the shell announces
    // the button anew.
    if (FAILED(m_pButton->SetProgressState(m_hWnd.load(), state))) {
        m_pButton.reset();
        return;
    }
    m_shownState = state;
}

void CTaskbarProgress::ShowValue(int nValue) {
    if (m_pButton == nullptr || m_nShownValue == nValue) return;
    if (FAILED(m_pButton->SetProgressValue(m_hWnd.load(), static_cast<ULONGLONG>(nValue), kTotal))) {
        m_pButton.reset();
        return;
    }
    m_nShownValue = nValue;
}
