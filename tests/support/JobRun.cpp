#include "support/JobRun.h"

#include <commctrl.h>

#include <algorithm>

namespace AnimationE2E {

namespace {

constexpr char kModalLoopWait[] = "win32u.NtUserGetMessage";

}  // namespace

std::ostream& operator<<(std::ostream& out, const Place& p) {
    return out << "(" << p.x << ", " << p.y << ", " << p.cx << " x " << p.cy
               << (p.visible ? ", visible)" : ", hidden)");
}

bool CJobRun::Start(const std::wstring& program, DWORD timeoutMs) {
    if (!m_process.Start(program, m_job == Sim::Job::Backup ? L"Backup" : L"Restore")) return false;
    m_relay.Follow(m_process.Id());
    m_hDialog = WaitForProgressWindow(m_process, m_job, timeoutMs);
    if (m_hDialog == nullptr || !Sim::WaitUntil([&] { return ::IsWindowVisible(m_hDialog) != FALSE; }, timeoutMs)) {
        return false;
    }
    // Without the trace of the loop's wait there is nothing to wait for.
    return !E2E::IsRelayed(kModalLoopWait) || WaitForModalLoop(timeoutMs);
}

bool CJobRun::WaitForModalLoop(DWORD timeoutMs) {
    const DWORD thread = ::GetWindowThreadProcessId(m_hDialog, nullptr);
    return Sim::WaitUntil(
        [&] {
            const std::vector<RelayCall> waits = m_relay.Calls(kModalLoopWait);
            return std::any_of(waits.begin(), waits.end(), [&](const RelayCall& c) { return c.threadId == thread; });
        },
        timeoutMs);
}

Place CJobRun::PlaceOf(UINT id) const {
    HWND hControl = Control(id);
    RECT rc{};
    ::GetWindowRect(hControl, &rc);
    ::MapWindowPoints(nullptr, m_hDialog, reinterpret_cast<POINT*>(&rc), 2);
    return {rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
            (::GetWindowLongW(hControl, GWL_STYLE) & WS_VISIBLE) != 0};
}

HWND CJobRun::Focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(m_hDialog, nullptr), &info);
    return info.hwndFocus;
}

std::optional<LRESULT> CJobRun::BarPos() const {
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(Control(m_ids.progress), PBM_GETPOS, 0, 0, SMTO_NORMAL, Sim::kHangGuardMs, &result)) {
        return std::nullopt;
    }
    return static_cast<LRESULT>(result);
}

std::vector<std::string> CJobRun::Pictures() {
    std::vector<std::string> names;
    for (const RelayCall& c : m_relay.Calls("gdiplus.GdipLoadImageFromFile")) {
        const std::string path = c.Text(0);
        names.push_back(path.substr(path.rfind('\\') + 1));
    }
    return names;
}

size_t CJobRun::CountPicture(const std::string& name) {
    const std::vector<std::string> names = Pictures();
    return static_cast<size_t>(std::count(names.begin(), names.end(), name));
}

std::vector<uint32_t> CJobRun::EndResults() {
    std::vector<uint32_t> results;
    for (const RelayCall& c : m_relay.Calls("user32.EndDialog")) results.push_back(c.Number(1));
    return results;
}

size_t CJobRun::Reads() const {
    const std::vector<Sim::Call> calls = CallsOf(m_process.Id());
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(),
                                             [](const Sim::Call& c) { return c.Is(Standin::Library::Kestrel32, 8); }));
}

std::optional<LRESULT> CJobRun::SendProgress(int percent, WPARAM wParam, DWORD timeoutMs) const {
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(m_hDialog, Sim::MessageId(L"KestrelProgress"), wParam, percent, SMTO_NORMAL, timeoutMs,
                               &result)) {
        return std::nullopt;
    }
    return static_cast<LRESULT>(result);
}

bool CJobRun::CloseAndWait(DWORD timeoutMs) {
    Click(m_ids.close);
    return WaitForExit(timeoutMs);
}

}  // namespace AnimationE2E
