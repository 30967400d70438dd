/*
 * Joins the ad-slot commands to the shell. The plugin description carries a set-up function, which
 * puts one shared AdSlots into the shell's state store, and a command handler, which runs the
 * handler found for a name in a spawned task. Set-up has to come before the first ad_slots_state
 * call.
 */
#include "lib.h"

#include <cstdio>
#include <cstdlib>

#include "commands.h"
#include "desktop.h"

namespace rh::ad_slots {

shell::Plugin build_ad_slots_plugin() {
  shell::Plugin plugin;
  plugin.name = "ad-slots";
  plugin.setup = setup_ad_slots;
  plugin.handler = dispatch_ad_slots_command;
  return plugin;
}

Status setup_ad_slots(shell::Shell& app, shell::PluginApi) {
  // A second set-up keeps the AdSlots already managed.
  (void)app.state().manage(std::make_shared<const AdSlots>(app.weak_from_this()));
  return {};
}

bool dispatch_ad_slots_command(shell::Shell& app, shell::CommandCall& call) {
  Handler handler = find_handler(call.name);
  // The call is moved from only below this line, so a false return leaves it intact for the
  // caller.
  if (!handler) return false;
  app.spawn_task([&app, call = std::move(call), handler] { handler(app, call); });
  return true;
}

std::shared_ptr<const AdSlots> ad_slots_state(const shell::StateStore& store) {
  auto slots = store.get<AdSlots>();
  if (!slots) {
    std::fputs("state() called before manage() for rh::ad_slots::AdSlots\n", stderr);
    std::abort();
  }
  return slots;
}

}  // namespace rh::ad_slots
