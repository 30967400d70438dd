/*
 * Maps command names to their bodies and turns what a body returns or throws into the reply to the
 * call. dispatch_command searches the table, then either runs the body in place or moves the call
 * into a task; both ways go through run_body. An unknown name gives false and leaves the call with
 * the caller.
 */
#include "app/dispatch.h"

#include <exception>

#include "app/commands.h"

namespace rh::app {

namespace {

// The search stops at the first row with a matching name, so a second row of the same name would
// never run.
constexpr CommandSpec kCommands[] = {
    {"rh_kv_get", Runs::Inline, cmd_kv_get},
    {"rh_kv_set", Runs::Inline, cmd_kv_set},
    {"rh_kv_remove", Runs::Inline, cmd_kv_remove},
    {"rh_take_prefetch", Runs::Inline, cmd_take_prefetch},
    {"rh_prefetch_save_sources", Runs::Inline, cmd_prefetch_save_sources},
    {"rh_scrape_profile", Runs::Task, cmd_scrape_profile},
    {"rh_post_received", Runs::Task, cmd_post_received},
    {"rh_resolve_fb_url", Runs::Task, cmd_resolve_fb_url},
    {"rh_spotify_show_title", Runs::Task, cmd_spotify_show_title},
    {"otvor_prihlasenie", Runs::Task, cmd_otvor_prihlasenie},
    {"rh_set_rss_notifications", Runs::Inline, cmd_set_rss_notifications},
    {"rh_watch_sync", Runs::Inline, cmd_watch_sync},
    {"rh_request_review", Runs::Inline, cmd_request_review},
    {"rh_share_text", Runs::Inline, cmd_share_text},
    {"rh_podcast_playback", Runs::Inline, cmd_podcast_playback},
    {"rh_analytics_event", Runs::Task, cmd_analytics_event},
    {"rh_web_auth", Runs::Task, cmd_web_auth},
    {"rh_google_sign_in", Runs::Task, cmd_google_sign_in},
};

// Catches what a body throws, so that the call is rejected with a text instead of the exception
// leaving the handler or the task. The data directory is passed as a function, so it is looked up
// when that function is called, not for every command.
void run_body(shell::Shell& shell, const shell::CommandCall& call, CommandBody body) {
  CommandContext ctx{shell, call, [&shell] { return shell.data_dir(); }};
  try {
    call.answer(body(ctx));
  } catch (const std::exception& e) {
    call.reject(std::string("internal error: ") + e.what());
  } catch (...) {
    call.reject("internal error");
  }
}

}  // namespace

std::span<const CommandSpec> command_table() {
  return kCommands;
}

bool dispatch_command(shell::Shell& shell, shell::CommandCall& call) {
  for (const CommandSpec& spec : kCommands) {
    if (spec.name != call.name) continue;
    if (spec.runs == Runs::Inline) {
      run_body(shell, call, spec.body);
    } else {
      // The task owns the call from here, so the caller must not use it afterwards. The shell is
      // held by reference and has to outlive the task.
      shell.spawn_task(
          [&shell, call = std::move(call), body = spec.body] { run_body(shell, call, body); });
    }
    return true;
  }
  return false;
}

}  // namespace rh::app
