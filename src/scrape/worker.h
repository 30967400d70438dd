// The per-command scrape worker: runs the network's scraper, the avatar step, writes the
// result line and emits "rh-scraped-posts" to the window "main" while it exists.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/json.h"
#include "scrape/scraped_post.h"
#include "scrape/settings.h"
#include "shell/shell.h"

namespace rh::scrape {

// One scrape, copied from the command's arguments; owned by the worker thread alone.
// `work` keeps the shell's pending-work count raised for the job's whole life.
struct ScrapeJob {
  std::string network;
  std::string profile_name;
  std::string source_id;
  bool quick = false;
  std::shared_ptr<shell::Shell> shell;
  std::optional<shell::WorkCounter::Guard> work;  // released before `shell`
};

// Runs the job to its end on the calling thread: every path logs the result line and, while
// the window "main" exists, emits exactly one event.
void scrape_profile_worker(ScrapeJob job, const ScrapeSettings& settings);

// The scraper of a network name (compared exactly); unknown names, TikTok and Threads give
// an empty "ok" result with their log line.
ScrapeOutcome run_network_scraper(const ScrapeJob& job, const ScrapeSettings& settings);

// The avatar step (Bluesky and YouTube): when the first post has no avatar, looks one up,
// logs it and sets it on every post.
void apply_avatar_step(std::string_view network, std::string_view profile_name,
                       std::vector<ScrapedPost>& posts, const ScrapeSettings& settings);

// {network, posts, quick, sourceId, status}.
Json scraped_posts_payload(const ScrapeJob& job, const ScrapeOutcome& outcome);
// Emits "rh-scraped-posts" application-wide.
Status emit_scraped_posts(shell::Shell& shell, const Json& payload);

}  // namespace rh::scrape
