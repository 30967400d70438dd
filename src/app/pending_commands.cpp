// Commands whose bodies arrive with the login navigation. Until then each reads and checks
// its arguments as the command table lists them, and answers as a desktop without that
// feature would.
#include "app/commands.h"
#include "shell/args.h"

namespace rh::app {

using namespace rh::shell;

Result<Json> cmd_otvor_prihlasenie(CommandContext& c) {
  auto network = arg_text(c.call.args, "otvor_prihlasenie", "network");
  if (!network) return err(network.error());
  return err("unsupported");
}

}  // namespace rh::app
