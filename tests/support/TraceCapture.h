// A test program that links this keeps the lines that the framework's trace
// sink writes (the exceptions it stopped, and where), for its tests to read.
#pragma once

#include <string>
#include <vector>

namespace TestSupport {

// The lines traced since the last call, in their order; they are taken.
std::vector<std::string> TakeTraced();

// Whether one of lines holds pszPart.
bool AnyHolds(const std::vector<std::string>& lines, const char* pszPart);

}  // namespace TestSupport
