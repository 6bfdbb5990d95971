/*
 * Runs the program for one job and reads its dialog: starting and waiting, control places, focus
 * and bar position, and picture loads, dialog results and Kestrel32 readings from the recorded
 * calls. Start must run first, since it makes the reader follow the process and sets m_hDialog,
 * which every other method uses.
 */
#include "support/JobRun.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace AnimationE2E {

std::ostream& operator<<(std::ostream& out, const Place& p) {
    return out << "(" << p.x << ", " << p.y << ", " << p.cx << " x " << p.cy
               << (p.visible ? ", visible)" : ", hidden)");
}

bool CJobRun::Start(const std::wstring& program, DWORD timeoutMs) {
    if (!m_process.Start(program, m_job == Sim::Job::Backup ? L"Backup" : L"Restore")) return false;
    // Following before the dialog shows keeps the calls made from the program's start, since the
    // reader counts from when the CJobRun was made.
    m_recorded.Follow(m_process.Id());
    m_hDialog = WaitForProgressWindow(m_process, m_job, timeoutMs);
    if (m_hDialog == nullptr || !Sim::WaitUntil([&] { return ::IsWindowVisible(m_hDialog) != FALSE; }, timeoutMs)) {
        return false;
    }
    return WaitForModalLoop(timeoutMs);
}

bool CJobRun::WaitForModalLoop(DWORD timeoutMs) {
    // The bar stands at 0 until the test moves it.
    constexpr int kMark = 1;
    ::PostMessageW(m_hDialog, WM_TIMER, 0, 0);
    ::PostMessageW(m_hDialog, Sim::MessageId(L"KestrelProgress"), 0, kMark);
    // Both steps must succeed: the bar must first show the mark, then a report of 0 must be
    // answered with 1, which also puts the bar back to 0.
    return Sim::WaitUntil([&] { return BarPos() == kMark; }, timeoutMs) &&
           SendProgress(0, 0, timeoutMs) == std::optional<LRESULT>(1);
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
    // Null when the thread has no focus or the query fails, since info starts zeroed.
    return info.hwndFocus;
}

std::optional<LRESULT> CJobRun::BarPos() const {
    DWORD_PTR result = 0;
    // A dialog that hangs gives nothing after kHangGuardMs instead of blocking the test.
    if (!::SendMessageTimeoutW(Control(m_ids.progress), PBM_GETPOS, 0, 0, SMTO_NORMAL, Sim::kHangGuardMs, &result)) {
        return std::nullopt;
    }
    return static_cast<LRESULT>(result);
}

std::vector<RecordedCall> CJobRun::CallsTo(const char* function) {
    // A failure here does not stop the test, which still gets whatever calls were recorded.
    EXPECT_TRUE(E2E::IsRecorded(function)) << function << " is not recorded in this suite";
    return m_recorded.Calls(function);
}

std::vector<std::string> CJobRun::Pictures() {
    std::vector<std::string> names;
    for (const RecordedCall& c : CallsTo("gdiplus.GdipLoadImageFromFile")) {
        const std::string path = c.Text(0);
        // When there is no backslash, rfind gives npos, and npos + 1 is 0, so the whole path is
        // kept; "C:\\x\\img\\a.png" gives "a.png".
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
    // Argument 1 of EndDialog is the result the dialog ends with.
    for (const RecordedCall& c : CallsTo("user32.EndDialog")) results.push_back(c.Number(1));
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
    // The click is only posted, so the exit wait is what shows the dialog handled it.
    Click(m_ids.close);
    return WaitForExit(timeoutMs);
}

}  // namespace AnimationE2E
