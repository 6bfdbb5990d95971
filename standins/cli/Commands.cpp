/*
 * Runs one kestrel-sim command: RunCommand looks up the first word in g_commands, enters it into
 * the argument context and hands the rest to its handler. The state handlers read and change the
 * scripted answers through Sim. The log handlers print the call, message and sync logs and can
 * clear them. The window handlers run a simulated main window, or signal progress and send
 * messages to windows found by title. Handlers take flags and options first, then positional
 * words, then call End; bad words throw UsageError, and failed actions go through Fail.
 */
#include "cli/Commands.h"

#include <windows.h>
#include <dbt.h>

#include <map>
#include <optional>
#include <string>

#include "KestrelNames.h"
#include "cli/CommandSupport.h"
#include "cli/Demo.h"
#include "sim/Sim.h"

namespace SimCli {

namespace {

// Upper-case drive letters, each once; "all" is every letter.
std::string DriveLetters(CArguments& args) {
    // "all" is recognised in any case and gives the whole alphabet.
    std::string word = args.Word("drive letters or all");
    if (Lower(word) == "all") return "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string letters;
    // Each character is upper-cased and must then be A–Z, so "ce" gives "CE" and "c:" fails on the
    // colon. Repeated letters are kept as typed.
    for (char c : word) {
        char upper = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        if (upper < 'A' || upper > 'Z') args.Fail("expected drive letters A-Z or all, got " + Quote(word));
        letters += upper;
    }
    return letters;
}

// The engine's hanging calls: off, 8, 9 or both.
const char* HangsName(uint8_t hangs) {
    const char* const names[] = {"off", "8", "9", "both"};
    return names[hangs & (Standin::kHangProgress | Standin::kHangFailed)];
}
// Tries values 0 to 3 and returns the one whose name equals the lower-cased word, so "BOTH" and
// "Off" are accepted.
std::optional<uint8_t> HangsOf(const std::string& word) {
    for (uint8_t hangs = 0; hangs < 4; ++hangs) {
        if (Lower(word) == HangsName(hangs)) return hangs;
    }
    return std::nullopt;
}

// "1 for all", or "1 for ABCEF...; 0 for D".
std::string AnswersByLetter(const int32_t (&answers)[Standin::kLetters]) {
    // std::map orders the groups by ascending answer. Within a group, letters come in A-to-Z order
    // because i counts up. Example: all letters 1 except D at 0 gives "0 for D; 1 for
    // ABCEFGHIJKLMNOPQRSTUVWXYZ".
    std::map<int32_t, std::string> groups;
    for (uint32_t i = 0; i < Standin::kLetters; ++i) groups[answers[i]] += static_cast<char>('A' + i);
    // A single group means every letter has the same answer.
    if (groups.size() == 1) return std::to_string(groups.begin()->first) + " for all";
    std::string text;
    for (const auto& [answer, letters] : groups)
        text += (text.empty() ? "" : "; ") + std::to_string(answer) + " for " + letters;
    return text;
}

// ---- state -----------------------------------------------------------------

int Reset(CArguments& args) {
    args.End();
    // A false return is an action failure (exit 1), not a usage error.
    if (!Sim::Reset()) Fail(args, "the state's lock could not be taken");
    Say("state reset: %s", Narrow(Sim::StateFilePath()).c_str());
    return 0;
}

// Prints the script in the words that set accepts: no fixed offer answer shows as "plausible", and
// language 0 shows as "auto".
int Show(CArguments& args) {
    args.End();
    Sim::Script script = Sim::ReadScript();
    Say("state file  %s", Narrow(Sim::StateFilePath()).c_str());
    Say("percent     %d", script.percent);
    Say("failed      %d", script.failed ? 1 : 0);
    Say("hang        %s", HangsName(script.hangs));
    Say("stored      \"%s\"%s", script.storedList.c_str(), script.storedTerminated ? "" : " (no terminator)");
    Say("offer       %s", script.offerAnswer ? std::to_string(*script.offerAnswer).c_str() : "plausible");
    Say("admit       %s", AnswersByLetter(script.admit).c_str());
    Say("reports     %s", AnswersByLetter(script.reports).c_str());
    if (script.language)
        Say("language    0x%04X", static_cast<unsigned>(script.language));
    else
        Say("language    auto");
    Say("null-table  %s", script.nullTextTable ? "on" : "off");
    return 0;
}

int Set(CArguments& args) {
    // Command has already checked the subject against this list, so the final else branch runs
    // only for null-table.
    std::string what = args.Command("what to set", {"percent", "failed", "hang", "stored", "stored-raw", "offer",
                                                    "admit", "reports", "language", "null-table"});
    if (what == "percent") {
        int32_t percent = args.Integer("a percentage");
        args.End();
        Sim::SetPercent(percent);
    } else if (what == "failed") {
        bool failed = args.Switch("0 or 1");
        args.End();
        Sim::SetFailed(failed);
    } else if (what == "hang") {
        // The word is read and End is checked before the word is validated, so a leftover argument
        // is reported ahead of a bad hang name.
        std::string word = args.Word("off, 8, 9 or both");
        args.End();
        const std::optional<uint8_t> hangs = HangsOf(word);
        if (!hangs) args.Fail("expected off, 8, 9 or both, got " + Quote(word));
        Sim::SetHangs(*hangs);
    } else if (what == "stored") {
        std::string word = args.Word("drive letters, or - for none");
        args.End();
        std::string letters;
        // "-" makes the loop run over an empty string, so letters stays empty and the stored list
        // is cleared.
        for (char c : word == "-" ? std::string() : word) {
            char upper = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            if (upper < 'A' || upper > 'Z') args.Fail("expected drive letters A-Z, got " + Quote(word));
            letters += upper;
        }
        // The limit is 25 because the 26-byte list needs one byte for the terminator; a full 26
        // letters without a terminator goes through stored-raw.
        if (letters.size() > 25)
            args.Fail("at most 25 letters fit with their terminator (set stored-raw writes 26 without one), got " +
                      std::to_string(letters.size()));
        Sim::SetStoredList(letters);
    } else if (what == "stored-raw") {
        // The bytes are not checked for letters; 26 bytes fill kListBytes and leave no room for a
        // terminator.
        std::string bytes = args.Word("up to 26 bytes");
        args.End();
        if (bytes.size() > Standin::kListBytes) args.Fail("at most 26 bytes, got " + std::to_string(bytes.size()));
        Sim::SetStoredListRaw(bytes);
    } else if (what == "offer") {
        std::string word = args.Word("plausible or an answer");
        args.End();
        // Only the exact word "plausible" clears the fixed answer. Any int32, including 0 or a 0x
        // value, fixes it.
        if (word == "plausible") {
            Sim::SetOfferAnswer(std::nullopt);
        } else if (std::optional<int32_t> answer = ToInteger(word)) {
            Sim::SetOfferAnswer(*answer);
        } else {
            args.Fail("expected plausible or an integer, got " + Quote(word));
        }
    } else if (what == "admit" || what == "reports") {
        // Letters come before the answer: "admit D 0" sets D to 0. With several letters, the same
        // answer is written for each in turn.
        std::string letters = DriveLetters(args);
        int32_t answer = args.Integer("an answer");
        args.End();
        for (char letter : letters) {
            if (what == "admit")
                Sim::SetAdmit(letter, answer);
            else
                Sim::SetReports(letter, answer);
        }
    } else if (what == "language") {
        std::string word = args.Word("auto, en, de or a LANGID");
        args.End();
        std::string lower = Lower(word);
        // "auto" maps to 0, and en and de map to their LANGIDs. Anything else goes through
        // ToInteger, so "0x0407" and "1031" give the same value; results outside 0..0xFFFF fail.
        std::optional<int32_t> language = lower == "auto" ? 0
                                          : lower == "en" ? 0x0409
                                          : lower == "de" ? 0x0407
                                                          : ToInteger(word);
        if (!language || *language < 0 || *language > 0xFFFF)
            args.Fail("expected auto, en, de or a LANGID (e.g. 0x0407), got " + Quote(word));
        Sim::SetLanguage(*language);
    } else {
        // Reached only for null-table, because Command allowed no other subject.
        bool on = args.Switch("on or off");
        args.End();
        Sim::SetNullTextTable(on);
    }
    return 0;
}

// ---- logs ------------------------------------------------------------------

template <class Record>
int PrintLog(CArguments& args, std::vector<Record> (*read)(bool*), void (*clear)(), const char* none) {
    // --clear is taken before End, so it may stand anywhere among the words. The log is read once,
    // printed, and cleared only after printing.
    bool clearAfter = args.Flag("--clear");
    args.End();
    bool overflowed = false;
    // read sets overflowed when the log held more records than it could keep.
    std::vector<Record> records = read(&overflowed);
    for (const Record& record : records) Say("%s", Sim::Describe(record).c_str());
    if (records.empty()) Say("%s", none);
    if (overflowed) Say("(the log is full: later records were dropped)");
    if (clearAfter) clear();
    return 0;
}

int Calls(CArguments& args) { return PrintLog(args, Sim::ReadCalls, Sim::ClearCalls, "(no calls)"); }

int Messages(CArguments& args) { return PrintLog(args, Sim::ReadMessages, Sim::ClearMessages, "(no messages)"); }

int Sync(CArguments& args) {
    return PrintLog(args, Sim::ReadSyncEvents, Sim::ClearSyncEvents, "(no sync program records)");
}

// ---- windows and processes -------------------------------------------------

int Main(CArguments& args) {
    Sim::CMainWindow::Options options;
    // Options are pulled out first so they may appear in any order. The class and title go through
    // Widen, using the active code page.
    if (std::optional<std::string> className = args.Option("--class")) options.className = Widen(*className);
    if (std::optional<std::string> title = args.Option("--title")) options.title = Widen(*title);
    options.visible = args.Flag("--visible");
    // --seconds is limited to 1..86400, at most one day.
    std::optional<int32_t> seconds = args.IntegerOption("--seconds", 1, 86400);
    args.End();
    // Every registered message the window receives is printed as it arrives.
    options.onMessage = PrintReceived;

    std::string description =
        "class \"" + (options.className.empty() ? std::string("#32770") : Narrow(options.className)) + "\", title \"" +
        Narrow(options.title) + "\", " + (options.visible ? "visible" : "hidden");
    Sim::CMainWindow window;
    if (!window.Start(options)) Fail(args, "could not create the window (" + description + ")");
    Say("main window 0x%llX: %s; pid %lu",
        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window.Handle())), description.c_str(),
        GetCurrentProcessId());
    // Seconds become milliseconds: --seconds 60 waits 60000 ms, and the largest value, 86400,
    // gives 86,400,000, which fits a DWORD. Without the option, the wait is INFINITE.
    if (window.WaitUntilClosed(seconds ? static_cast<DWORD>(*seconds) * 1000 : INFINITE)) {
        Say("main window closed");
    } else {
        Say("%d s passed; closing the main window", *seconds);
        window.Destroy();
    }
    return 0;
}

int Progress(CArguments& args) {
    // --fail is taken before the job and percent, so it may stand anywhere after the command.
    bool failed = args.Flag("--fail");
    Sim::Job job = JobOf(args);
    int32_t percent = args.Integer("a percentage");
    args.End();
    bool existed = false;
    // existed reports whether the event was already open somewhere; when it was not, the signal
    // reached no waiting process.
    if (!Sim::SignalProgress(job, percent, failed, &existed))
        Fail(args, std::string("could not signal ") + EventName(job));
    Say("percent %d, failed %d; signalled %s%s", percent, failed ? 1 : 0, EventName(job),
        existed ? "" : " (no process had it open: nobody was waiting)");
    return 0;
}

int PostProgress(CArguments& args) {
    bool failed = args.Flag("--fail");
    bool send = args.Flag("--send");
    std::optional<Sim::Job> job;
    // The option's value is parsed with a one-word CArguments so JobOf's case-insensitive check
    // and message apply. Without --job, job stays empty and either title may match.
    if (std::optional<std::string> word = args.Option("--job")) {
        CArguments jobArgs({*word});
        job = JobOf(jobArgs);
    }
    int32_t percent = args.Integer("a percentage");
    args.End();
    // The window is found before anything is sent, so a missing dialog fails (exit 1) without
    // posting.
    if (!Sim::FindProgressWindow(job)) Fail(args, "no \"#32770\" window titled \"Backup\" or \"Restore\"");
    if (send) {
        std::optional<LRESULT> answer = Sim::SendProgress(percent, failed, job);
        if (!answer) Fail(args, "the progress window did not answer within 5 s");
        // The output shows the failure flag before the percent, matching wParam and lParam, though
        // the percent was the positional argument.
        Say("KestrelProgress (%d, %d) answered %lld", failed ? 1 : 0, percent, static_cast<long long>(*answer));
    } else {
        // GetLastError is read inside the failing branch, before any other call can overwrite it.
        if (!Sim::PostProgress(percent, failed, job))
            Fail(args, "posting failed, error " + std::to_string(GetLastError()));
        Say("posted KestrelProgress (%d, %d)", failed ? 1 : 0, percent);
    }
    return 0;
}

int Agent(CArguments& args) {
    // --send is taken before the request word so it may stand anywhere.
    bool send = args.Flag("--send");
    std::string what = args.Command("a request", {"save", "shutdown", "devicechange", "close", "quit"});
    // Close is the default, so the close branch only needs to set the name.
    Sim::AgentRequest request = Sim::AgentRequest::Close;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::string name;
    if (what == "save") {
        request = Sim::AgentRequest::SaveSetup;
        // save reads two integers in order: W, then L.
        wParam = static_cast<WPARAM>(args.Integer("W (1 to act)"));
        lParam = args.Integer("L (1 create, 0 delete)");
        name = Kestrel::kMsgSaveSetupA;
    } else if (what == "shutdown") {
        request = Sim::AgentRequest::Shutdown;
        name = Kestrel::kMsgShutdownA;
    } else if (what == "devicechange") {
        request = Sim::AgentRequest::DeviceChange;
        // The event defaults to DBT_DEVNODES_CHANGED. An optional next word, decimal or 0x hex,
        // replaces it and becomes wParam.
        wParam = DBT_DEVNODES_CHANGED;
        if (std::optional<std::string> word = args.OptionalWord()) {
            std::optional<int32_t> event = ToInteger(*word);
            if (!event) args.Fail("expected an event type, got " + Quote(*word));
            wParam = static_cast<WPARAM>(*event);
        }
        name = "WM_DEVICECHANGE";
    } else if (what == "close") {
        name = "WM_CLOSE";
    } else {
        request = Sim::AgentRequest::Quit;
        name = "WM_QUIT";
        // Using --send with quit is a usage error, so quit can only be posted.
        if (send) args.Fail("WM_QUIT can only be posted");
    }
    args.End();
    // The agent window is found by title before any request goes out; without it the command fails
    // with exit 1.
    if (!Sim::FindAgentWindow()) Fail(args, "no window titled \"KestrelServ\"");
    if (send) {
        // Sending waits for the reply; nullopt means no answer came within the 5 s the message
        // reports.
        std::optional<LRESULT> answer = Sim::SendToAgent(request, wParam, lParam);
        if (!answer) Fail(args, "KestrelServ did not answer within 5 s");
        Say("%s (%lld, %lld) answered %lld", name.c_str(), static_cast<long long>(wParam),
            static_cast<long long>(lParam), static_cast<long long>(*answer));
    } else {
        if (!Sim::PostToAgent(request, wParam, lParam))
            Fail(args, "posting failed, error " + std::to_string(GetLastError()));
        Say("posted %s (%lld, %lld) to KestrelServ", name.c_str(), static_cast<long long>(wParam),
            static_cast<long long>(lParam));
    }
    return 0;
}

// Maps a command word to its handler; each handler returns the command's exit code.
struct CommandEntry {
    const char* name;
    int (*run)(CArguments&);
};

// Names are compared exactly, so "Reset" is an unknown command.
const CommandEntry g_commands[] = {
    {"reset", Reset}, {"show", Show},         {"set", Set},
    {"calls", Calls}, {"messages", Messages}, {"sync", Sync},
    {"main", Main},   {"progress", Progress}, {"post-progress", PostProgress},
    {"agent", Agent}, {"demo", Demo},
};

}  // namespace

// The command word is entered into the context before the handler runs, so the handler's errors
// begin with it. An unknown word throws with an empty context.
int RunCommand(CArguments& args) {
    std::string word = args.Word("a command");
    for (const CommandEntry& command : g_commands) {
        if (word == command.name) {
            args.Enter(word);
            return command.run(args);
        }
    }
    throw UsageError{"", "unknown command " + Quote(word) + " (kestrel-sim --help lists them)"};
}

// The text documents the handlers above by hand: changing a command's words, defaults or ranges
// here does not change parsing, and changing the parsing does not change this text.
const char* HelpText() {
    return R"(usage: kestrel-sim COMMAND [ARGS...] [; COMMAND [ARGS...]]...

Plays the product's processes around QuillonAnimations and KestrelServ, and
scripts the stand-in libraries Kestrel32, KestrelSDK and Glossa. Their state
lives in %TEMP%\KestrelStandin.state, or in the file that KESTREL_STANDIN_STATE
names; programs started from here inherit that choice.

The stand-ins' state
  reset                            defaults and empty logs
                                     kestrel-sim reset
  show                             print what the stand-ins will answer
                                     kestrel-sim show
  set percent N                    Kestrel32 ordinal 8 answers N
                                     kestrel-sim set percent 40
  set failed 0|1                   Kestrel32 ordinal 9 answers 0 or 1
                                     kestrel-sim set failed 1
  set hang off|8|9|both            Kestrel32 ordinals 8 and 9 never return
                                   (until set hang off)
                                     kestrel-sim set hang 8
  set stored LETTERS|-             the engine's stored drive list, at most 25
                                   letters; ordinal 6 writes it with a NUL
                                     kestrel-sim set stored CD
  set stored-raw BYTES             up to 26 bytes that ordinal 6 writes as
                                   they are, without a NUL
                                     kestrel-sim set stored-raw ABCDEFGHIJKLMNOPQRSTUVWXYZ
  set offer plausible|N            ordinal 5: store the offered list and answer
                                   1 (plausible), or answer N and store nothing
                                     kestrel-sim set offer 0
  set admit LETTERS|all N          KestrelSDK ordinal 2's answer for drives
                                     kestrel-sim set admit D 0
  set reports LETTERS|all N        KestrelSDK ordinal 3's answer for drives
                                     kestrel-sim set reports CE 1
  set language auto|en|de|LANGID   Glossa LanguageType's answer
                                     kestrel-sim set language de
  set null-table on|off            Glossa InitAPStringW leaves the table null
                                     kestrel-sim set null-table on

The logs (--clear empties a log after printing it)
  calls [--clear]                  every call of the stand-ins, in order
                                     kestrel-sim calls --clear
  messages [--clear]               registered messages the main window received
                                     kestrel-sim messages
  sync [--clear]                   starts and WM_CLOSEs of KestrelSync.exe
                                     kestrel-sim sync

The product's windows and processes
  main [--class NAME] [--title T] [--visible] [--seconds N]
                                   run the main window ("#32770" titled
                                   "Kestrel") until it is closed or for N s,
                                   printing each registered message it gets
                                     kestrel-sim main --seconds 60
  progress backup|restore PERCENT [--fail]
                                   set the percentage and failure flag, then
                                   signal Kestrel_ProgressBackup or ..Restore
                                     kestrel-sim progress backup 50
  post-progress PERCENT [--fail] [--send] [--job backup|restore]
                                   KestrelProgress (wParam failure flag,
                                   lParam percent) to the "Backup" or
                                   "Restore" dialog; --send prints its answer
                                     kestrel-sim post-progress 100 --fail
  agent save W L [--send]          Save_KestrelSetup to "KestrelServ"
                                     kestrel-sim agent save 1 1
  agent shutdown [--send]          MyShutdown to "KestrelServ"
                                     kestrel-sim agent shutdown
  agent devicechange [EVENT] [--send]
                                   WM_DEVICECHANGE (default event 7,
                                   DBT_DEVNODES_CHANGED) to "KestrelServ"
                                     kestrel-sim agent devicechange
  agent close [--send]             WM_CLOSE to "KestrelServ"
                                     kestrel-sim agent close
  agent quit                       WM_QUIT posted to "KestrelServ"
                                     kestrel-sim agent quit
  demo backup|restore [--fail] [--via event|message] [--step N]
       [--interval MS] [--hold MS] [--timeout S]
                                   a whole job: the main window (hidden),
                                   QuillonAnimations.exe from this folder,
                                   the percentage stepped 0..100 (default 4
                                   every 150 ms) through the progress event
                                   or the KestrelProgress message, checks of
                                   the progress and completion views (the
                                   badge --fail asks for), the completion
                                   view kept MS ms (default 1500), a click
                                   on its close button, then up to S s
                                   (default 30) for the program to end
                                     kestrel-sim demo restore --via message --fail

Commands separated by ";" run in turn and stop at the first that fails:
    kestrel-sim reset ; set stored CD ; set admit D 0

Exit codes: 0 done; 1 an action failed (e.g. no such window); 2 a bad
command or argument.
)";
}

}  // namespace SimCli
