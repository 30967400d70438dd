// "otvor_prihlasenie": the main window goes to a network's site (src/login/).
#include <cstdio>

#include "app/commands.h"
#include "login/login_navigation.h"
#include "shell/args.h"

namespace rh::app {

Result<Json> cmd_otvor_prihlasenie(CommandContext& c) {
  auto network = shell::arg_text(c.call.args, "otvor_prihlasenie", "network");
  if (!network) return err(network.error());
  // The page's text itself is never logged: only the site it chose.
  const char* site = *network == "YouTube"    ? "YouTube"
                     : *network == "Facebook" ? "Facebook"
                                              : "Instagram";
  std::fprintf(stdout, "[RH] otvor_prihlasenie: %s\n", site);
  std::fflush(stdout);
  return login::open_sign_in(c.shell, *network, login::process_login_loops());
}

}  // namespace rh::app
