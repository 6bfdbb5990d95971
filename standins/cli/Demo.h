// kestrel-sim demo: one job played on QuillonAnimations.exe as the product
// would drive it, and checked where a person would look.
#pragma once

#include "cli/Arguments.h"

namespace SimCli {

// Runs the demo command; throws UsageError or Failure. Returns the exit code.
int Demo(CArguments& args);

}  // namespace SimCli
