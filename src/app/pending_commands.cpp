// Commands whose bodies arrive with the scrapers, the link resolver and the login
// navigation. Until then each reads and checks its arguments as the command table lists
// them, and answers as a desktop without that feature would.
#include "app/commands.h"
#include "shell/args.h"

namespace rh::app {

using namespace rh::shell;

Result<Json> cmd_scrape_profile(CommandContext& c) {
  constexpr std::string_view cmd = "rh_scrape_profile";
  auto network = arg_text(c.call.args, cmd, "network");
  if (!network) return err(network.error());
  auto profile = arg_text(c.call.args, cmd, "profileName");
  if (!profile) return err(profile.error());
  auto source = arg_text(c.call.args, cmd, "sourceId");
  if (!source) return err(source.error());
  auto quick = arg_optional_bool(c.call.args, cmd, "quick");
  if (!quick) return err(quick.error());
  if (c.shell.has_window("main"))
    c.shell.emit("rh-scraped-posts", Json{{"network", *network},
                                          {"sourceId", *source},
                                          {"posts", Json::array()},
                                          {"status", "ok"},
                                          {"quick", quick->value_or(false)}});
  return Json();
}

Result<Json> cmd_post_received(CommandContext& c) {
  constexpr std::string_view cmd = "rh_post_received";
  auto network = arg_text(c.call.args, cmd, "network");
  if (!network) return err(network.error());
  auto source = arg_text(c.call.args, cmd, "sourceId");
  if (!source) return err(source.error());
  auto posts = arg_json(c.call.args, cmd, "posts");
  if (!posts) return err(posts.error());
  if (c.shell.has_window("main"))
    c.shell.emit("rh-scraped-posts",
                 Json{{"network", *network}, {"sourceId", *source}, {"posts", *posts}});
  return Json();
}

Result<Json> cmd_resolve_fb_url(CommandContext& c) {
  auto url = arg_text(c.call.args, "rh_resolve_fb_url", "url");
  if (!url) return err(url.error());
  return err("unsupported");
}

Result<Json> cmd_spotify_show_title(CommandContext& c) {
  auto id = arg_text(c.call.args, "rh_spotify_show_title", "showId");
  if (!id) return err(id.error());
  return err("unsupported");
}

Result<Json> cmd_otvor_prihlasenie(CommandContext& c) {
  auto network = arg_text(c.call.args, "otvor_prihlasenie", "network");
  if (!network) return err(network.error());
  return err("unsupported");
}

}  // namespace rh::app
