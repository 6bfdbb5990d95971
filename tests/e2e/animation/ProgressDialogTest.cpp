// The backup and restore progress dialogs, end to end: the real program
// beside the stand-ins, driven as the product drives it (progress events and
// messages, clicks and keys), and seen as another process sees it: its
// controls' rectangles, the message boxes it asks, the stand-in calls it
// makes, and, from Wine's relay trace, the pictures it loads, the bar it
// draws and the result it ends with.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "AnimationE2E.h"

namespace {

using namespace AnimationE2E;
using Sim::Job;
using Standin::Library;

constexpr wchar_t kRelayFunctions[] =
    L"gdiplus.GdipLoadImageFromFile;user32.EndDialog;gdi32.StretchBlt;user32.PostMessageW";

// --- the dialogs' controls --------------------------------------------------

struct ControlIds {
    UINT close, cancel, hide, progress, recordLink, errorBadge, okBadge;
};
const ControlIds& IdsOf(Job job) {
    static const ControlIds backup{1000, 1001, 1002, 1003, 1008, 1013, 1014};
    static const ControlIds restore{1004, 1005, 1006, 1007, 1009, 1014, 1016};
    return job == Job::Backup ? backup : restore;
}

// A control's place in the dialog's client area, and whether it is visible.
struct Place {
    int x, y, cx, cy;
    bool visible;
    bool operator==(const Place& o) const {
        return x == o.x && y == o.y && cx == o.cx && cy == o.cy && visible == o.visible;
    }
};
std::ostream& operator<<(std::ostream& out, const Place& p) {
    return out << "(" << p.x << ", " << p.y << ", " << p.cx << " x " << p.cy << (p.visible ? ", visible)" : ", hidden)");
}

enum class View { Progress, Ok, Error };
const char* Name(View view) { return view == View::Progress ? "progress" : view == View::Ok ? "OK" : "error"; }

// One run of the program showing one job's dialog.
class CJob {
public:
    explicit CJob(Job job) : m_job(job), m_ids(IdsOf(job)) {}
    ~CJob() {
        if (m_process.IsRunning()) m_process.Kill();
    }

    // Starts the program (from the build's bin, or a path) and waits for its
    // dialog.
    bool Start(const std::wstring& program = kProgram) {
        if (!m_process.Start(program, m_job == Job::Backup ? L"Backup" : L"Restore")) return false;
        m_relay.Follow(m_process.Id());
        m_hDialog = WaitForProgressWindow(m_process, m_job);
        // The dialog is shown once its initialisation has placed everything.
        return m_hDialog != nullptr && Sim::WaitUntil([&] { return ::IsWindowVisible(m_hDialog) != FALSE; }, 5000);
    }

    Job job() const { return m_job; }
    const ControlIds& ids() const { return m_ids; }
    HWND Dialog() const { return m_hDialog; }
    HWND Control(UINT id) const { return ::GetDlgItem(m_hDialog, static_cast<int>(id)); }
    Sim::CProcess& Process() { return m_process; }
    CRelayReader& Relay() { return m_relay; }

    Place PlaceOf(UINT id) const {
        HWND hControl = Control(id);
        RECT rc{};
        ::GetWindowRect(hControl, &rc);
        ::MapWindowPoints(nullptr, m_hDialog, reinterpret_cast<POINT*>(&rc), 2);
        return {rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                (::GetWindowLongW(hControl, GWL_STYLE) & WS_VISIBLE) != 0};
    }

    // Which view the controls show: a badge in view means completion.
    View CurrentView() const {
        if (PlaceOf(m_ids.okBadge).cx == 170) return View::Ok;
        if (PlaceOf(m_ids.errorBadge).cx == 170) return View::Error;
        return View::Progress;
    }
    bool WaitForView(View view, DWORD timeoutMs = 5000) const {
        return Sim::WaitUntil([&] { return CurrentView() == view; }, timeoutMs);
    }

    // The pictures the program loaded, by file name, in order.
    std::vector<std::string> Pictures() {
        std::vector<std::string> names;
        for (const RelayCall& c : m_relay.Calls("gdiplus.GdipLoadImageFromFile")) {
            const std::string path = c.Text(0);
            names.push_back(path.substr(path.rfind('\\') + 1));
        }
        return names;
    }
    size_t CountPicture(const std::string& name) {
        const std::vector<std::string> names = Pictures();
        return static_cast<size_t>(std::count(names.begin(), names.end(), name));
    }

    // The fill of the bar in the latest composition that printed it: a print
    // copies the empty strip (the first strip ever copied), then the filled
    // strip cut at the fill, unless the fill is 0.
    std::optional<int> BarFill() {
        std::optional<uint32_t> emptyStrip;
        std::optional<int> fill;
        for (const RelayCall& c : m_relay.Calls("gdi32.StretchBlt")) {
            if (c.Number(1) != 0 || c.Number(2) != 0 || c.Number(4) != 14 || c.Number(9) != 14) continue;
            if (!emptyStrip) emptyStrip = c.Number(5);
            fill = c.Number(5) == *emptyStrip ? 0 : static_cast<int>(c.Number(3));
        }
        return fill;
    }
    bool WaitForBarFill(int expected) {
        return Sim::WaitUntil([&] { return BarFill() == expected; }, 5000);
    }

    // The results the dialog was ended with.
    std::vector<uint32_t> EndResults() {
        std::vector<uint32_t> results;
        for (const RelayCall& c : m_relay.Calls("user32.EndDialog")) results.push_back(c.Number(1));
        return results;
    }

    // A click as the mouse makes it: into the button, press, release.
    void Click(UINT id) const {
        HWND hButton = Control(id);
        RECT rc{};
        ::GetClientRect(hButton, &rc);
        const LPARAM centre = MAKELPARAM(rc.right / 2, rc.bottom / 2);
        ::PostMessageW(hButton, WM_MOUSEMOVE, 0, centre);
        ::PostMessageW(hButton, WM_LBUTTONDOWN, MK_LBUTTON, centre);
        ::PostMessageW(hButton, WM_LBUTTONUP, 0, centre);
    }
    void Key(HWND hTarget, UINT vk) const {
        ::PostMessageW(hTarget, WM_KEYDOWN, vk, 1);
        ::PostMessageW(hTarget, WM_KEYUP, vk, 0xC0000001);
    }
    HWND Focus() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        ::GetGUIThreadInfo(::GetWindowThreadProcessId(m_hDialog, nullptr), &info);
        return info.hwndFocus;
    }

    std::optional<LRESULT> SendProgress(int percent, WPARAM wParam) const {
        DWORD_PTR result = 0;
        if (!::SendMessageTimeoutW(m_hDialog, Sim::MessageId(L"KestrelProgress"), wParam, percent, SMTO_NORMAL, 5000,
                                   &result)) {
            return std::nullopt;
        }
        return static_cast<LRESULT>(result);
    }

    bool WaitForExit() { return m_process.WaitForExit(kExitTimeoutMs); }

private:
    Job m_job;
    const ControlIds& m_ids;
    Sim::CProcess m_process;
    CRelayReader m_relay;
    HWND m_hDialog = nullptr;
};

// Every control's place in one view, in the table order of the dialogs.
std::map<UINT, Place> ExpectedLayout(Job job, View view) {
    const ControlIds& id = IdsOf(job);
    constexpr Place none{0, 0, 0, 0, true};
    if (view == View::Progress) {
        return {{id.cancel, {225, 15, 15, 15, true}}, {id.hide, {245, 15, 15, 15, true}}, {id.close, none},
                {id.recordLink, none}, {id.errorBadge, none}, {id.okBadge, none},
                {id.progress, {22, 72, 197, 14, true}}};
    }
    // The backup hides the progress controls at (55, 55); the restore only
    // shrinks them at (0, 0), and they stay visible.
    const Place gone = job == Job::Backup ? Place{55, 55, 0, 0, false} : none;
    const Place badge{55, 55, 170, 65, true};
    return {{id.cancel, gone}, {id.hide, gone}, {id.progress, gone},
            {id.close, {104, 136, 70, 28, true}}, {id.recordLink, {104, 120, 70, 16, true}},
            {id.okBadge, view == View::Ok ? badge : none}, {id.errorBadge, view == View::Error ? badge : none}};
}

void ExpectLayout(const CJob& job, View view) {
    SCOPED_TRACE(Name(view));
    for (const auto& [id, place] : ExpectedLayout(job.job(), view)) {
        EXPECT_EQ(job.PlaceOf(id), place) << "control " << id;
    }
}

class ProgressDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        ASSERT_TRUE(Sim::UseStateFile(std::wstring(temp) + L"kestrel-e2e-dialogs.state"));
        EnableRelay(kRelayFunctions);
    }
    static void TearDownTestSuite() { DisableRelay(); }

    void SetUp() override { ASSERT_TRUE(Sim::Reset()); }
};

// --- progress and completion ----------------------------------------------------

TEST_F(ProgressDialogs, MessagePathMovesTheBarAndCompletesAtOneHundred) {
    struct Step {
        int percent;
        WPARAM wParam;
        View view;             // after the step
        std::optional<int> fill;  // of the bar, while it is in view
    };
    struct Row {
        Job job;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        // Below 100 only the bar moves, whatever the failure flag; -5 is
        // held at an empty bar. 100 with the flag set shows the error badge.
        {Job::Backup,
         {{0, 1, View::Progress, 0},
          {50, 1, View::Progress, 98},
          {99, 0, View::Progress, 195},
          {-5, 1, View::Progress, 0},
          {100, 1, View::Error, std::nullopt},
          // Once complete, later reports change nothing that shows.
          {100, 0, View::Error, std::nullopt}}},
        {Job::Restore,
         {{40, 0, View::Progress, 78},
          {150, 0, View::Ok, std::nullopt},
          {100, 1, View::Ok, std::nullopt}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.job == Job::Backup ? "backup" : "restore");
        ASSERT_TRUE(Sim::Reset());
        CJob job(row.job);
        ASSERT_TRUE(job.Start());
        ExpectLayout(job, View::Progress);
        for (const Step& step : row.steps) {
            SCOPED_TRACE(::testing::Message() << "percent " << step.percent << ", wParam " << step.wParam);
            EXPECT_EQ(job.SendProgress(step.percent, step.wParam), std::optional<LRESULT>(1));
            EXPECT_TRUE(job.WaitForView(step.view)) << Name(job.CurrentView());
            if (step.fill) {
                EXPECT_TRUE(job.WaitForBarFill(*step.fill)) << job.BarFill().value_or(-1);
            }
        }
        ExpectLayout(job, row.steps.back().view);
        const std::string completed = row.job == Job::Backup ? "backup_completed.png" : "restore_completed.png";
        EXPECT_EQ(job.CountPicture(completed), 1u);
        // The message path never asks the engine.
        for (const Sim::Call& c : CallsOf(job.Process().Id())) EXPECT_FALSE(c.Is(Library::Kestrel32, 9));
    }
}

}  // namespace
