// rh-page-scripts: prints, as one JSON object, the page scripts exactly as the app evaluates
// them into the main window, with the sites of the settings file named by
// RAVLOHUB_SETTINGS. The page cleaner's browser tests run these texts.
#include <cstdio>

#include "common/json.h"
#include "config/app_config.h"
#include "login/page_scripts.h"

int main() {
  auto ctx = rh::config::create_app_context();
  if (!ctx) {
    std::fprintf(stderr, "rh-page-scripts: %s\n", ctx.error().c_str());
    return 1;
  }
  std::string_view zen = rh::login::built_in_zen_script();
  rh::Json out{
      {"curtainPass", rh::login::curtain_pass(*ctx)},
      {"backLinkPass", rh::login::back_link_pass(*ctx)},
      {"zenPass", rh::login::zen_pass(*ctx, zen)},
      {"zenCall", rh::login::zen_call(*ctx, zen)},
      {"consoleFilter", std::string(rh::login::console_filter_script())},
  };
  std::string text = rh::to_json_text(out);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
