// The commands "rh_scrape_profile" (starts one scrape worker thread) and "rh_post_received"
// (re-emits posts handed to it).
#include <memory>

#include "app/commands.h"
#include "common/threads.h"
#include "scrape/log.h"
#include "scrape/worker.h"
#include "shell/args.h"

namespace rh::app {

using namespace rh::shell;

namespace {

// Keeps an absent flag apart from false in the log, although the job treats both as false.
std::string shown_quick(const std::optional<bool>& quick) {
  if (!quick) return "None";
  return *quick ? "Some(true)" : "Some(false)";
}

}  // namespace

// Checks the arguments, packs them into a job and returns as soon as the thread has started.
// Success therefore says nothing about the scrape itself.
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

  scrape::log_out("[RH] rh_scrape_profile (HTTP): network=" + *network + ", profile=" + *profile +
                  ", quick=" + shown_quick(*quick));

  // The worker can outlive this call, so the job needs an owning pointer, not the reference in c.
  // lock() gives null once the shell's last owner is gone.
  std::shared_ptr<Shell> shell = c.shell.weak_from_this().lock();
  if (!shell) return err("rh_scrape_profile: the application is shutting down");
  auto job = std::make_shared<scrape::ScrapeJob>();
  // The strings are moved from here on, so the log line that prints them has to stay above.
  job->network = std::move(*network);
  job->profile_name = std::move(*profile);
  job->source_id = std::move(*source);
  job->quick = quick->value_or(false);
  job->shell = std::move(shell);
  // The guard is taken on the calling thread, before the worker exists, and travels with the job.
  job->work.emplace(c.shell.work().guard());

  // The lambda holds a shared pointer to the job and moves the contents out when it runs, so it
  // must run only once.
  Status started = spawn_detached(
      [job] { scrape::scrape_profile_worker(std::move(*job), scrape::scrape_settings()); });
  if (!started) {
    std::string text = "rh_scrape_profile: could not start the scrape thread: " + started.error();
    scrape::log_err("[RH] " + text);
    return err(std::move(text));
  }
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

  // The count serves the log line alone: a value that is not an array counts as 0 and is still
  // passed on unchanged.
  std::size_t count = posts->is_array() ? posts->size() : 0;
  scrape::log_out("[RH] rh_post_received (legacy IPC): network=" + *network +
                  ", source=" + *source + ", posts=" + std::to_string(count));
  // With no main window nothing is emitted, and the caller still gets success.
  if (!c.shell.has_window("main")) return Json();
  Status emitted = scrape::emit_scraped_posts(
      c.shell, Json{{"network", *network}, {"sourceId", *source}, {"posts", *posts}});
  if (!emitted) return err(emitted.error());
  return Json();
}

}  // namespace rh::app
