// What the commands of kestrel-sim share: how they print a line and how they
// fail, the text conversions between the command line and the platform, and
// the job words.
#pragma once

#include <string>

#include "cli/Arguments.h"
#include "sim/Sim.h"

namespace SimCli {

// One line on standard output, flushed at once.
void Say(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
// Ends the command with exit code 1.
[[noreturn]] void Fail(const CArguments& args, const std::string& message);

std::string Narrow(const std::wstring& text);
std::wstring Widen(const std::string& text);
std::string Lower(std::string text);

// "backup" or "restore", in any case.
Sim::Job JobOf(CArguments& args);
// The event that announces the job's progress.
const char* EventName(Sim::Job job);
// The job's word on the program's command line.
const char* JobWord(Sim::Job job);

// Says what the simulated main window received.
void PrintReceived(const Sim::ReceivedMessage& message);

}  // namespace SimCli
