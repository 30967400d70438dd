#pragma once

#include "shell/call.h"
#include "shell/shell.h"

namespace rh::app {

// The command handler of the main window: true when the name is one of the system's
// commands (the call is then answered inline or by the task it started), false otherwise.
bool dispatch_command(shell::Shell& shell, shell::CommandCall& call);

}  // namespace rh::app
