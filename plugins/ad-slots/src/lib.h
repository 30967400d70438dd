// The "ad-slots" plugin: native ad slots at places the interface reserves in its page.
// On the desktop every command reads and checks its arguments and answers null.
#pragma once

#include <memory>

#include "common/result.h"
#include "shell/shell.h"

namespace rh::ad_slots {

class AdSlots;

// The plugin's description: name "ad-slots", its command handler and its set-up.
shell::Plugin build_ad_slots_plugin();

// Manages an AdSlots holding the application handle, unless one is already managed.
Status setup_ad_slots(shell::Shell& app, shell::PluginApi api);

// True when `call.name` is one of the nine commands (the call then moves into a task).
bool dispatch_ad_slots_command(shell::Shell& app, shell::CommandCall& call);

// The managed AdSlots. Aborts with "state() called before manage() for rh::ad_slots::AdSlots"
// when set-up has not run.
std::shared_ptr<const AdSlots> ad_slots_state(const shell::StateStore& store);

}  // namespace rh::ad_slots
