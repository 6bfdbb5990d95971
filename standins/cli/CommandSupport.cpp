/*
 * Helpers the command handlers share: printing a line, raising an action failure, converting text
 * between narrow and wide strings, case folding, and mapping the two jobs to and from their words
 * and progress events. Parse errors stay with CArguments, while failures raised here mark an
 * action that went wrong.
 */
#include "cli/CommandSupport.h"

#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "KestrelNames.h"

namespace SimCli {

void Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    putchar('\n');
    // Lines of a running `main` or `demo` must show up as they happen, also
    // through a pipe.
    fflush(stdout);
}

// Failure, unlike the UsageError that CArguments::Fail throws, marks a failed action rather than a
// bad command; the help gives these exit code 1 and 2 respectively.
void Fail(const CArguments& args, const std::string& message) { throw Failure{args.Context(), message}; }

// Sizes the result in two passes: the first call, with a null buffer, returns the byte count, and
// the second fills a string of exactly that size. The explicit length means no terminator is
// counted.
std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], n, nullptr, nullptr);
    return narrow;
}

// Reads the text in the active ANSI code page, not UTF-8, which is what Narrow writes. It uses the
// same two-pass sizing.
std::wstring Widen(const std::string& text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

// Each char is passed to tolower through unsigned char, so bytes above 127 never reach it as
// negative values.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(tolower(c)); });
    return text;
}

// Matching ignores case, so "Backup" works, but the error quotes the word as typed.
Sim::Job JobOf(CArguments& args) {
    std::string word = args.Word("backup or restore");
    std::string lower = Lower(word);
    if (lower == "backup") return Sim::Job::Backup;
    if (lower == "restore") return Sim::Job::Restore;
    args.Fail("expected backup or restore, got " + Quote(word));
}

const char* EventName(Sim::Job job) {
    return job == Sim::Job::Backup ? Kestrel::kEventProgressBackupA : Kestrel::kEventProgressRestoreA;
}

const char* JobWord(Sim::Job job) { return job == Sim::Job::Backup ? Kestrel::kWordBackupA : Kestrel::kWordRestoreA; }

void PrintReceived(const Sim::ReceivedMessage& message) { Say("received %s", Sim::Describe(message).c_str()); }

}  // namespace SimCli
