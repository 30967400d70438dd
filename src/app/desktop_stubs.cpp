// Commands of the mobile builds. On the desktop each reads and checks its arguments, so a
// malformed call is still refused, and then does nothing.
#include "app/commands.h"
#include "shell/args.h"

namespace rh::app {

using namespace rh::shell;

namespace {

// Runs callables that return a Status from left to right and returns the status of the last one
// run, which is either the first failure or the success of the final reader.
template <typename... Readers>
Status read_all(Readers&&... readers) {
  Status status;
  // Stops at the first failing reader: the first missing or mistyped argument wins.
  (void)((status = readers(), status.ok()) && ...);
  return status;
}

// Drops the value and keeps only the outcome, so that readers of text, boolean and integer
// arguments can stand side by side in one read_all call.
template <typename T>
Status as_status(const Result<T>& r) {
  return r.ok() ? Status() : Status(err(r.error()));
}

// Builds a reader without running it, which lets read_all decide whether the argument is looked
// at. The lambda holds the context by reference and both names as views, so it must run while they
// are alive.
auto text(const CommandContext& c, std::string_view cmd, std::string_view key) {
  return [&c, cmd, key] { return as_status(arg_text(c.call.args, cmd, key)); };
}
auto boolean(const CommandContext& c, std::string_view cmd, std::string_view key) {
  return [&c, cmd, key] { return as_status(arg_bool(c.call.args, cmd, key)); };
}
auto integer(const CommandContext& c, std::string_view cmd, std::string_view key) {
  return [&c, cmd, key] { return as_status(arg_i64(c.call.args, cmd, key)); };
}

// Answers JSON null once the arguments pass, otherwise the argument error unchanged.
Result<Json> null_or(Status s) {
  return s ? Result<Json>(Json()) : Result<Json>(err(s.error()));
}

// Fails in both cases: a well-formed call gets "unsupported", a malformed one gets its argument
// error, so the caller can tell the two apart.
Result<Json> unsupported_or(Status s) {
  return err(s ? std::string("unsupported") : s.error());
}

}  // namespace

Result<Json> cmd_set_rss_notifications(CommandContext& c) {
  return null_or(read_all(boolean(c, "rh_set_rss_notifications", "enabled")));
}

Result<Json> cmd_watch_sync(CommandContext& c) {
  return null_or(read_all(text(c, "rh_watch_sync", "itemsJson")));
}

Result<Json> cmd_request_review(CommandContext&) {
  return Json();
}

Result<Json> cmd_share_text(CommandContext& c) {
  return null_or(read_all(text(c, "rh_share_text", "text"), text(c, "rh_share_text", "title")));
}

// The order of the readers decides which error is reported: with a valid "state" but neither
// "title" nor "durationMs", the call fails on "title".
Result<Json> cmd_podcast_playback(CommandContext& c) {
  constexpr std::string_view cmd = "rh_podcast_playback";
  return null_or(read_all(text(c, cmd, "state"), text(c, cmd, "title"),
                          integer(c, cmd, "positionMs"), integer(c, cmd, "durationMs")));
}

Result<Json> cmd_analytics_event(CommandContext& c) {
  constexpr std::string_view cmd = "rh_analytics_event";
  return null_or(read_all(text(c, cmd, "kind"), text(c, cmd, "userId"), text(c, cmd, "method")));
}

Result<Json> cmd_web_auth(CommandContext& c) {
  return unsupported_or(
      read_all(text(c, "rh_web_auth", "url"), text(c, "rh_web_auth", "callbackScheme")));
}

Result<Json> cmd_google_sign_in(CommandContext& c) {
  return unsupported_or(read_all(text(c, "rh_google_sign_in", "serverClientId")));
}

}  // namespace rh::app
