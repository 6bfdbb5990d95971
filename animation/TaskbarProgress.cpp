#include "TaskbarProgress.h"

#include <algorithm>
#include <cstdio>

#include "Afx.h"
#include "AnimationTrace.h"
#include "TraceSink.h"

namespace {

constexpr ULONGLONG kTotal = 100;
// The countdown's timer: its own id, which no dialog uses, and coarse, since
// the text it refreshes changes at most once a second.
constexpr UINT_PTR kCountdownTimer = 0x4B54;
constexpr UINT kCountdownMs = 1000;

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
    HRESULT SetThumbnailTooltip(HWND hWnd, const wchar_t* pszTip) override {
        return m_pList->SetThumbnailTooltip(hWnd, pszTip);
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
    HRESULT SetThumbnailTooltip(HWND hWnd, const wchar_t* pszTip) override {
        const HRESULT hr = m_pButton->SetThumbnailTooltip(hWnd, pszTip);
        if (pszTip != nullptr)
            CAnimationTrace::Write("tooltip \"%ls\" -> 0x%08lx", pszTip, static_cast<unsigned long>(hr));
        else
            CAnimationTrace::Write("tooltip null -> 0x%08lx", static_cast<unsigned long>(hr));
        return hr;
    }

private:
    std::unique_ptr<ITaskbarButton> m_pButton;
};

}  // namespace

CTaskbarProgress::CTaskbarProgress() : CTaskbarProgress(&CTaskbarProgress::MakePlatformButton) {}

CTaskbarProgress::CTaskbarProgress(ButtonFactory factory, Clock clock)
    : m_factory(std::move(factory)), m_clock(clock ? std::move(clock) : Clock(&::GetTickCount64)) {}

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
    // The object is both the subclass's id and its reference data: two
    // objects on one window never take each other's place.
    if (!::SetWindowSubclass(hWnd, &CTaskbarProgress::SubclassProc, reinterpret_cast<UINT_PTR>(this),
                             reinterpret_cast<DWORD_PTR>(this))) {
        return;
    }
    m_hWnd = hWnd;
    m_bCountingDown = ::SetTimer(hWnd, kCountdownTimer, kCountdownMs, nullptr) != 0;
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
    if (m_bCountingDown) ::KillTimer(hWnd, kCountdownTimer);
    m_bCountingDown = false;
    ::RemoveWindowSubclass(hWnd, &CTaskbarProgress::SubclassProc, reinterpret_cast<UINT_PTR>(this));
    m_pButton.reset();
}

void CTaskbarProgress::SetPos(int nPos) {
    // The time of the report, not of its showing: the window's thread may
    // take several reports at once.
    const ULONGLONG nAtMs = m_clock();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_phase != Phase::Running) return;
        m_nPos = std::clamp(nPos, 0, static_cast<int>(kTotal));
        if (m_nUnseen == m_unseen.size()) --m_nUnseen;
        m_unseen[m_nUnseen++] = {m_nPos, nAtMs};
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

void CTaskbarProgress::SetJobName(const wchar_t* pszJob) { m_job = pszJob != nullptr ? pszJob : L""; }

void CTaskbarProgress::SetTimeLeftListener(TimeLeftListener listener) { m_timeLeftListener = std::move(listener); }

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

LRESULT CALLBACK CTaskbarProgress::SubclassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                DWORD_PTR dwRefData) {
    // In front of the framework's procedure and outside its try: nothing
    // thrown here may unwind through comctl32's frames.
    try {
        return reinterpret_cast<CTaskbarProgress*>(dwRefData)->OnMessage(hWnd, message, wParam, lParam);
    } catch (...) {
        char szWhere[64];
        // NOLINTNEXTLINE(cert-err33-c): a cut-short line is traced as it is
        std::snprintf(szWhere, sizeof(szWhere), "CTaskbarProgress, message 0x%04X,", message);
        CTraceSink::WriteCaught(szWhere);
    }
    return ::DefSubclassProc(hWnd, message, wParam, lParam);
}

LRESULT CTaskbarProgress::OnMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == RefreshMessage()) {
        Show();
        return 0;
    }
    // The countdown's own timer: the dialogs' message maps never see it.
    if (message == WM_TIMER && wParam == kCountdownTimer) {
        ShowTimeLeft();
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
        // A subclass is removed by the window's last message at the latest;
        // comctl32 still passes this one on down the chain.
        Detach();
    }
    return ::DefSubclassProc(hWnd, message, wParam, lParam);
}

void CTaskbarProgress::OnButtonCreated() {
    // Announced again when the shell restarts: a new list is told
    // everything anew.
    m_pButton = m_factory ? m_factory() : nullptr;
    m_bPhaseShown = false;
    m_shownState = TBPF_NOPROGRESS;
    m_nShownValue = -1;
    m_bTooltipsOff = false;
    m_bTooltipShown = false;
    m_shownTooltip.clear();
    Show();
}

void CTaskbarProgress::Show() {
    ShowTimeLeft();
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

void CTaskbarProgress::ShowTimeLeft() {
    Phase phase;
    int nPos;
    size_t nTaken;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        phase = m_phase;
        nPos = m_nPos;
        nTaken = m_nUnseen;
        std::copy_n(m_unseen.begin(), nTaken, m_taken.begin());
        m_nUnseen = 0;
    }
    for (size_t i = 0; i < nTaken; ++i) m_timeLeft.Report(m_taken[i].nPos, m_taken[i].nAtMs);
    if (phase != Phase::Running) {
        m_timeLeft.Complete();
        HWND hWnd = m_hWnd.load();
        if (m_bCountingDown && hWnd != nullptr) ::KillTimer(hWnd, kCountdownTimer);
        m_bCountingDown = false;
    }
    const CTimeLeft::Shown shown = m_timeLeft.Update(m_clock());

    const std::wstring told = phase == Phase::Running ? CTimeLeft::Text(shown) : std::wstring();
    if (!m_bTimeLeftTold || told != m_toldTimeLeft) {
        m_bTimeLeftTold = true;
        m_toldTimeLeft = told;
        if (m_timeLeftListener) m_timeLeftListener(told.empty() ? nullptr : told.c_str());
    }
    if (phase == Phase::Ended) {
        ShowTooltip(nullptr);
    } else {
        ShowTooltip(CTimeLeft::Tooltip(m_job.c_str(), nPos, shown, phase == Phase::Succeeded).c_str());
    }
}

void CTaskbarProgress::ShowTooltip(const wchar_t* pszTip) {
    if (m_pButton == nullptr || m_bTooltipsOff) return;
    if (pszTip == nullptr ? !m_bTooltipShown : m_bTooltipShown && m_shownTooltip == pszTip) return;
    // A refused tooltip stops the tooltips only: the bar on the button goes
    // on.
    if (FAILED(m_pButton->SetThumbnailTooltip(m_hWnd.load(), pszTip))) {
        m_bTooltipsOff = true;
        return;
    }
    m_bTooltipShown = pszTip != nullptr;
    m_shownTooltip = pszTip != nullptr ? pszTip : L"";
}
