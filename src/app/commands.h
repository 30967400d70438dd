// The system's own commands: each body reads its arguments (in the listed order, the first
// missing or mistyped one failing the call) and answers a value or an error text.
#pragma once

#include "common/json.h"
#include "common/result.h"
#include "shell/call.h"
#include "shell/shell.h"
#include "store/kv_store.h"

namespace rh::app {

struct CommandContext {
  shell::Shell& shell;
  const shell::CommandCall& call;
  store::DataDirFn data_dir;
};

using CommandBody = Result<Json> (*)(CommandContext&);

// Inline bodies run inside the command handler; task bodies run on the task pool.
enum class Runs { Inline, Task };

struct CommandSpec {
  std::string_view name;
  Runs runs;
  CommandBody body;
};

// Key-value store and prefetch files.
Result<Json> cmd_kv_get(CommandContext& ctx);
Result<Json> cmd_kv_set(CommandContext& ctx);
Result<Json> cmd_kv_remove(CommandContext& ctx);
Result<Json> cmd_take_prefetch(CommandContext& ctx);
Result<Json> cmd_prefetch_save_sources(CommandContext& ctx);

// Scraping, link resolution, login navigation.
Result<Json> cmd_scrape_profile(CommandContext& ctx);
Result<Json> cmd_post_received(CommandContext& ctx);
Result<Json> cmd_resolve_fb_url(CommandContext& ctx);
Result<Json> cmd_spotify_show_title(CommandContext& ctx);
Result<Json> cmd_otvor_prihlasenie(CommandContext& ctx);

// Commands that have no effect on the desktop.
Result<Json> cmd_set_rss_notifications(CommandContext& ctx);
Result<Json> cmd_watch_sync(CommandContext& ctx);
Result<Json> cmd_request_review(CommandContext& ctx);
Result<Json> cmd_share_text(CommandContext& ctx);
Result<Json> cmd_podcast_playback(CommandContext& ctx);
Result<Json> cmd_analytics_event(CommandContext& ctx);
Result<Json> cmd_web_auth(CommandContext& ctx);
Result<Json> cmd_google_sign_in(CommandContext& ctx);

// The command table, in the order of the system's command list.
std::span<const CommandSpec> command_table();

}  // namespace rh::app
