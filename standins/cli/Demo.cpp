#include "cli/Demo.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "KestrelNames.h"
#include "cli/CommandSupport.h"
#include "sim/Sim.h"

// The ids of the progress dialogs' controls, which the demo reads and clicks.
#include "animation/resource.h"

namespace SimCli {

namespace {

constexpr DWORD kDialogWaitMs = 10000;
constexpr DWORD kCompletionWaitMs = 10000;
constexpr DWORD kCloseButtonWaitMs = 2000;

// The controls of a progress dialog, by the ids of its template.
struct DialogControls {
    int close;
    int cancel;
    int hide;
    int bar;
    int recordLink;
    int okBadge;
    int errorBadge;
};

constexpr DialogControls kBackupControls = {IDC_BACKUP_CLOSE,      IDC_BACKUP_CANCEL,     IDC_BACKUP_HIDE,
                                            IDC_BACKUP_PROGRESS,   IDC_BACKUP_RECORDLINK, IDC_BACKUP_OK_BADGE,
                                            IDC_BACKUP_ERROR_BADGE};
constexpr DialogControls kRestoreControls = {IDC_RESTORE_CLOSE,      IDC_RESTORE_CANCEL,     IDC_RESTORE_HIDE,
                                             IDC_RESTORE_PROGRESS,   IDC_RESTORE_RECORDLINK, IDC_RESTORE_OK_BADGE,
                                             IDC_RESTORE_ERROR_BADGE};

// A control's window rectangle in the dialog's client coordinates.
struct Place {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Place& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
    bool Empty() const { return width <= 0 || height <= 0; }
};

// Where the dialogs put their controls while the job runs and once it is done.
constexpr Place kCancelPlace = {225, 15, 15, 15};
constexpr Place kHidePlace = {245, 15, 15, 15};
constexpr Place kBarPlace = {22, 72, 197, 14};
constexpr Place kBadgePlace = {55, 55, 170, 65};
constexpr Place kClosePlace = {104, 136, 70, 28};

std::optional<Place> PlaceOf(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    RECT rect;
    if (!control || !GetWindowRect(control, &rect)) return std::nullopt;
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return Place{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

std::string Describe(const std::optional<Place>& place) {
    if (!place) return "missing";
    char text[64];
    snprintf(text, sizeof text, "(%d,%d) %dx%d", place->x, place->y, place->width, place->height);
    return text;
}

// Empty when the controls are where the progress view puts them, else what is
// out of place.
std::string ProgressViewFaults(HWND dialog, const DialogControls& ids) {
    std::string faults;
    auto expect = [&](const char* name, int id, const Place& wanted) {
        std::optional<Place> place = PlaceOf(dialog, id);
        if (!place || !(*place == wanted))
            faults += std::string(faults.empty() ? "" : "; ") + name + " " + std::to_string(id) + " at " +
                      Describe(place) + ", expected " + Describe(wanted);
    };
    auto expectEmpty = [&](const char* name, int id) {
        std::optional<Place> place = PlaceOf(dialog, id);
        if (!place || !place->Empty())
            faults += std::string(faults.empty() ? "" : "; ") + name + " " + std::to_string(id) + " at " +
                      Describe(place) + ", expected no size before completion";
    };
    expect("cancel", ids.cancel, kCancelPlace);
    expect("hide", ids.hide, kHidePlace);
    expect("bar", ids.bar, kBarPlace);
    expectEmpty("close", ids.close);
    expectEmpty("record link", ids.recordLink);
    expectEmpty("OK badge", ids.okBadge);
    expectEmpty("error badge", ids.errorBadge);
    return faults;
}

// The badge that shows the completion view, 0 while neither does.
int ShownBadge(HWND dialog, const DialogControls& ids) {
    for (int id : {ids.okBadge, ids.errorBadge}) {
        std::optional<Place> place = PlaceOf(dialog, id);
        if (place && *place == kBadgePlace) return id;
    }
    return 0;
}

// A real click: the button's own press and release, as the mouse would bring
// them, at the middle of the button.
bool Click(HWND button) {
    RECT client;
    if (!GetClientRect(button, &client)) return false;
    LPARAM point = MAKELPARAM((client.right - client.left) / 2, (client.bottom - client.top) / 2);
    if (!PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, point)) return false;
    Sleep(80);
    return PostMessageW(button, WM_LBUTTONUP, 0, point) != FALSE;
}

// What the command line asks of the demo.
struct DemoOptions {
    bool failed = false;
    bool viaMessage = false;
    int32_t step = 4;
    int32_t interval = 150;
    int32_t hold = 1500;
    int32_t timeout = 30;
    Sim::Job job = Sim::Job::Backup;
};

DemoOptions ReadOptions(CArguments& args) {
    DemoOptions options;
    options.failed = args.Flag("--fail");
    if (std::optional<std::string> via = args.Option("--via")) {
        std::string lower = Lower(*via);
        if (lower != "event" && lower != "message")
            args.Fail("expected --via event or --via message, got " + Quote(*via));
        options.viaMessage = lower == "message";
    }
    options.step = args.IntegerOption("--step", 1, 100).value_or(options.step);
    options.interval = args.IntegerOption("--interval", 10, 10000).value_or(options.interval);
    options.hold = args.IntegerOption("--hold", 0, 60000).value_or(options.hold);
    options.timeout = args.IntegerOption("--timeout", 1, 3600).value_or(options.timeout);
    options.job = JobOf(args);
    args.End();
    return options;
}

// The demo's script, a step a member. Each step says what it saw; a step
// that finds a fault sets the exit code and lets the script go on, a step
// that cannot go on answers false (the exit code is then 1), and a step
// that cannot even start throws Failure.
class CDemo {
public:
    CDemo(const CArguments& args, const DemoOptions& options)
        : m_args(args),
          m_options(options),
          m_ids(options.job == Sim::Job::Backup ? kBackupControls : kRestoreControls),
          m_nStartTick(GetTickCount()) {}

    int Run() {
        StartMainWindow();
        StartProgram();
        WaitForDialog();
        CheckProgressView();
        PlayProgress();
        if (!CheckCompletionView() || !HoldThenClickClose()) return 1;
        WaitForExit();
        ReportSyncProgram();
        return m_nStatus;
    }

private:
    // The product's main window, hidden, which the program hands the screen
    // back to.
    void StartMainWindow() {
        Sim::CMainWindow::Options options;
        options.onMessage = PrintReceived;
        if (!m_mainWindow.Start(options)) Fail(m_args, "could not create the main window");
        Say("main window \"Kestrel\" (#32770) created hidden");
    }

    void StartProgram() {
        Sim::SetPercent(0);
        Sim::SetFailed(m_options.failed);
        const std::wstring programName = L"QuillonAnimations.exe";
        if (!m_program.Start(programName, Widen(JobWord(m_options.job))))
            Fail(m_args, "could not start " + Narrow(Sim::BinFolder() + L"\\" + programName) + ", error " +
                             std::to_string(GetLastError()));
        Say("started QuillonAnimations.exe %s, pid %lu", JobWord(m_options.job), m_program.Id());
    }

    HWND DialogOfProgram() const {
        const std::wstring title = Widen(JobWord(m_options.job));
        return Sim::FindWindowOfProcess(m_program.Id(), Kestrel::kDialogClassW, title.c_str());
    }

    // The dialog is shown only once it is laid out and centred.
    void WaitForDialog() {
        auto dialogShown = [&] {
            HWND dialog = DialogOfProgram();
            return dialog && IsWindowVisible(dialog);
        };
        Sim::WaitUntil([&] { return dialogShown() || !m_program.IsRunning(); }, kDialogWaitMs);
        m_hDialog = DialogOfProgram();
        if (!dialogShown()) {
            if (!m_program.IsRunning())
                Fail(m_args, "the program ended before its dialog appeared, exit code " +
                                 std::to_string(m_program.ExitCode().value_or(0)));
            Fail(m_args, "no visible \"" + std::string(JobWord(m_options.job)) + "\" dialog after 10 s");
        }
        RECT frame = {};
        GetWindowRect(m_hDialog, &frame);
        Say("the \"%s\" dialog is up at (%ld,%ld) %ldx%ld", JobWord(m_options.job), frame.left, frame.top,
            frame.right - frame.left, frame.bottom - frame.top);
    }

    void CheckProgressView() {
        std::string faults = ProgressViewFaults(m_hDialog, m_ids);
        if (faults.empty()) {
            Say("progress view: cancel %d, hide %d and bar %d in place; close, record link and badges without size",
                m_ids.cancel, m_ids.hide, m_ids.bar);
        } else {
            Say("progress view out of place: %s", faults.c_str());
            m_nStatus = 1;
        }
    }

    // The engine's percentage in steps up to 100, each announced by the
    // job's event or by a posted message, until the program ends.
    void PlayProgress() {
        const char* path = m_options.viaMessage ? "posted KestrelProgress" : EventName(m_options.job);
        for (int32_t percent = 0;; percent += m_options.step) {
            int32_t shown = std::min(percent, 100);
            if (m_options.viaMessage)
                Sim::PostProgress(shown, m_options.failed, m_options.job);
            else
                Sim::SignalProgress(m_options.job, shown, m_options.failed);
            Say("progress %d%% (%s)", shown, path);
            if (shown >= 100 ||
                Sim::WaitUntil([&] { return !m_program.IsRunning(); }, static_cast<DWORD>(m_options.interval)))
                break;
        }
    }

    const char* BadgeName(int id) const { return id == m_ids.okBadge ? "OK" : "error"; }

    // The badge that the job's end calls for, then the close button, which
    // the view shows after the badge.
    bool CheckCompletionView() {
        const int wantedBadge = m_options.failed ? m_ids.errorBadge : m_ids.okBadge;
        int badge = 0;
        Sim::WaitUntil([&] { return (badge = ShownBadge(m_hDialog, m_ids)) != 0 || !m_program.IsRunning(); },
                       kCompletionWaitMs);
        if (badge == 0) {
            if (!m_program.IsRunning())
                Say("no completion view: the program ended, exit code %lu", m_program.ExitCode().value_or(0));
            else
                Say("no completion view: neither badge (%d, %d) reached %s within %lu s", m_ids.okBadge,
                    m_ids.errorBadge, Describe(kBadgePlace).c_str(), kCompletionWaitMs / 1000);
            m_program.Kill();
            return false;
        }
        std::optional<Place> closePlace;
        Sim::WaitUntil(
            [&] {
                closePlace = PlaceOf(m_hDialog, m_ids.close);
                return closePlace && *closePlace == kClosePlace;
            },
            kCloseButtonWaitMs);
        Say("completion view: %s badge (%d) at %s, close button (%d) at %s", BadgeName(badge), badge,
            Describe(kBadgePlace).c_str(), m_ids.close, Describe(closePlace).c_str());
        if (badge != wantedBadge) {
            Say("wrong badge: expected the %s badge (%d)", BadgeName(wantedBadge), wantedBadge);
            m_nStatus = 1;
        }
        if (!closePlace || !(*closePlace == kClosePlace)) {
            Say("close button out of place: expected %s", Describe(kClosePlace).c_str());
            m_nStatus = 1;
        }
        return true;
    }

    // The completion view stays up for the hold, as a person would read it,
    // then the close button is clicked.
    bool HoldThenClickClose() {
        if (Sim::WaitUntil([&] { return !m_program.IsRunning(); }, static_cast<DWORD>(m_options.hold))) {
            Say("the program ended before the close click, exit code %lu", m_program.ExitCode().value_or(0));
            return false;
        }
        HWND close = GetDlgItem(m_hDialog, m_ids.close);
        if (!close || !Click(close)) {
            Say("could not click the close button (%d), error %lu; ending the program", m_ids.close, GetLastError());
            m_program.Kill();
            return false;
        }
        Say("clicked the close button (%d)", m_ids.close);
        return true;
    }

    // The program ends and hands the screen back to the main window.
    void WaitForExit() {
        if (m_program.WaitForExit(static_cast<DWORD>(m_options.timeout) * 1000)) {
            Say("the program ended, exit code %lu", m_program.ExitCode().value_or(0));
            Sim::WaitUntil([&] { return m_mainWindow.IsVisible(); }, 2000);
            Say("main window: %s, %s", m_mainWindow.IsVisible() ? "shown" : "still hidden",
                m_mainWindow.IsForeground() ? "in front" : "not in front");
        } else {
            Say("still running %d s after the close click; ending it", m_options.timeout);
            m_program.Kill();
            m_nStatus = 1;
        }
    }

    // What the synchronisation program recorded since the demo began.
    void ReportSyncProgram() const {
        for (const Sim::SyncEvent& event : Sim::ReadSyncEvents()) {
            if (event.tick - m_nStartTick < 0x80000000u) Say("sync program: %s", Sim::Describe(event).c_str());
        }
    }

    const CArguments& m_args;
    const DemoOptions m_options;
    const DialogControls& m_ids;
    const DWORD m_nStartTick;
    // Declared first, so gone last: a program still running when the demo
    // ends is ended while the window it hands the screen back to exists.
    Sim::CMainWindow m_mainWindow;
    Sim::CProcess m_program;
    HWND m_hDialog = nullptr;
    int m_nStatus = 0;
};

}  // namespace

int Demo(CArguments& args) {
    const DemoOptions options = ReadOptions(args);
    CDemo demo(args, options);
    return demo.Run();
}

}  // namespace SimCli
