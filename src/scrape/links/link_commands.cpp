// The commands "rh_resolve_fb_url" (a pasted Facebook link to the address it ends at) and
// "rh_spotify_show_title" (the title of a podcast show id). Both run as tasks and keep
// nothing between calls.
#include <variant>

#include "app/commands.h"
#include "scrape/client/http_client.h"
#include "scrape/links/link_resolver.h"
#include "scrape/podcast/show_page.h"
#include "scrape/settings.h"
#include "shell/args.h"

namespace rh::app {

using namespace rh::shell;

Result<Json> cmd_resolve_fb_url(CommandContext& c) {
  auto url = arg_text(c.call.args, "rh_resolve_fb_url", "url");
  if (!url) return err(url.error());
  auto resolved = scrape::resolve_fb_url(scrape::scrape_settings(), *url);
  if (!resolved) return err(resolved.error());
  return Json(*resolved);
}

Result<Json> cmd_spotify_show_title(CommandContext& c) {
  auto id = arg_text(c.call.args, "rh_spotify_show_title", "showId");
  if (!id) return err(id.error());
  if (!scrape::is_spotify_show_id(*id)) return err("bad_id");
  const scrape::ScrapeSettings& settings = scrape::scrape_settings();
  auto client = scrape::make_scrape_client(settings);
  if (!client) return err("no_client");
  scrape::TitleLookup title = scrape::fetch_spotify_show_title(*client, settings, *id);
  if (const auto* error = std::get_if<scrape::TitleLookupError>(&title)) {
    return err(*error == scrape::TitleLookupError::NotFound ? "not_found" : "network");
  }
  return Json(std::get<std::string>(title));
}

}  // namespace rh::app
