/*
 * Runs one scrape job from start to finish: it picks the scraper by the job's network name, fills
 * in missing author avatars, logs a summary and emits the posts to the shell.
 * scrape_profile_worker drives these steps in that order and passes one outcome through them.
 * Scraping and the avatar step each have their own catch, so a failure in either still leads to an
 * emitted result. Two constant tables map network names to functions, and nothing mutable is
 * shared between jobs.
 */
#include "scrape/worker.h"

#include <exception>

#include "scrape/bluesky/bluesky.h"
#include "scrape/client/http_client.h"
#include "scrape/facebook/facebook.h"
#include "scrape/google_news/google_news.h"
#include "scrape/instagram/instagram.h"
#include "scrape/log.h"
#include "scrape/pinterest/pinterest.h"
#include "scrape/podcast/podcast.h"
#include "scrape/text/unicode.h"
#include "scrape/youtube/avatar.h"
#include "scrape/youtube/youtube.h"

namespace rh::scrape {

namespace {

constexpr std::size_t kAvatarLogChars = 90;

using Scraper = ScrapeOutcome (*)(const ScrapeJob&, const ScrapeSettings&);
using AvatarLookup = std::optional<std::string> (*)(const HttpClient&, const ScrapeSettings&,
                                                    std::string_view);

ScrapeOutcome mobile_only(std::string_view line) {
  log_out(line);
  return {};
}

// The networks of the command interface.
struct NetworkEntry {
  std::string_view name;
  Scraper scrape;
};

// Names are matched exactly, including case. The lambdas adapt scrapers with different parameters
// to one signature; they must capture nothing, or they would not convert to the plain function
// pointer in the table.
constexpr NetworkEntry kNetworks[] = {
    {"Facebook",
     [](const ScrapeJob& job, const ScrapeSettings& s) {
       return facebook::scrape_facebook_profile(s, job.profile_name);
     }},
    {"Instagram",
     [](const ScrapeJob& job, const ScrapeSettings& s) {
       return instagram::scrape_instagram_profile(job.shell.get(), s, job.profile_name);
     }},
    {"YouTube",
     [](const ScrapeJob& job, const ScrapeSettings& s) {
       // This scraper returns just the posts, so the status is Ok whenever it returns, even with
       // no posts.
       return ScrapeOutcome{scrape_youtube(s, job.profile_name), ScrapeStatus::Ok};
     }},
    {"Spotify", [](const ScrapeJob& job,
                   const ScrapeSettings& s) { return scrape_podcast(s, job.profile_name); }},
    {"Bluesky", [](const ScrapeJob& job,
                   const ScrapeSettings& s) { return scrape_bluesky(s, job.profile_name); }},
    {"Pinterest", [](const ScrapeJob& job,
                     const ScrapeSettings& s) { return scrape_pinterest(s, job.profile_name); }},
    {"GoogleNews", [](const ScrapeJob& job,
                      const ScrapeSettings& s) { return scrape_google_news(s, job.profile_name); }},
    {"TikTok",
     [](const ScrapeJob&, const ScrapeSettings&) {
       return mobile_only("[RH TT] TikTok scraping is mobile-only for now");
     }},
    {"Threads",
     [](const ScrapeJob&, const ScrapeSettings&) {
       return mobile_only("[RH TH] Threads scraping is mobile-only for now");
     }},
};

struct AvatarEntry {
  std::string_view network;
  AvatarLookup lookup;
};

// Networks that are not listed here skip the avatar step.
constexpr AvatarEntry kAvatarLookups[] = {
    {"Bluesky", fetch_bluesky_avatar},
    {"YouTube", fetch_youtube_avatar},
};

// A missing or null field counts as lacking, but an empty string counts as present. A post that is
// not an object counts as lacking too.
bool lacks_avatar(const ScrapedPost& post) {
  if (!post.is_object()) return true;
  auto it = post.find("authorAvatar");
  return it == post.end() || it->is_null();
}

// Rethrowing is the way to reach the message inside an exception_ptr. `error` must not be null,
// which holds for the callers here because they pass current_exception() from within a catch
// block.
std::string what_of(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

void emit_result(const ScrapeJob& job, const ScrapeOutcome& outcome) {
  // Without a shell or its main window there is nobody to tell, so the result is dropped without a
  // log line.
  if (!job.shell || !job.shell->has_window("main")) return;
  Json payload;
  try {
    payload = scraped_posts_payload(job, outcome);
  } catch (...) {
    log_err("[RH] Emit failed: " + what_of(std::current_exception()));
    // If the posts cannot be turned into a payload, an empty list with the same status goes out
    // instead, so the window still learns how the job ended.
    payload = scraped_posts_payload(job, ScrapeOutcome{{}, outcome.status});
  }
  if (Status s = emit_scraped_posts(*job.shell, payload); !s)
    log_err("[RH] Emit failed: " + s.error());
}

}  // namespace

ScrapeOutcome run_network_scraper(const ScrapeJob& job, const ScrapeSettings& settings) {
  for (const NetworkEntry& entry : kNetworks)
    if (entry.name == job.network) return entry.scrape(job, settings);
  log_err("[RH] Unknown network: " + job.network);
  return {};
}

void apply_avatar_step(std::string_view network, std::string_view profile_name,
                       std::vector<ScrapedPost>& posts, const ScrapeSettings& settings) {
  // Only the first post decides whether a lookup is made. The emptiness test must come first,
  // since front() on an empty vector is undefined.
  if (posts.empty() || !lacks_avatar(posts.front())) return;
  AvatarLookup lookup = nullptr;
  for (const AvatarEntry& entry : kAvatarLookups)
    if (entry.network == network) lookup = entry.lookup;
  if (!lookup) return;
  std::optional<std::string> avatar;
  // When no client can be made, `avatar` stays empty and is logged as None, just like a lookup
  // that found nothing.
  if (auto client = make_scrape_client(settings)) avatar = lookup(*client, settings, profile_name);
  // The cut to 90 characters affects the log line only; the posts get the full value.
  std::string shown =
      avatar ? "Some(" + debug_quoted(first_chars(*avatar, kAvatarLogChars)) + ")" : "None";
  log_out("[RH AVATAR] " + std::string(network) + " " + std::string(profile_name) + " → " + shown);
  if (!avatar) return;
  // The value goes into every object post, replacing an avatar that a later post may already have.
  // Posts that are not objects stay as they are.
  for (ScrapedPost& post : posts)
    if (post.is_object()) post["authorAvatar"] = *avatar;
}

Json scraped_posts_payload(const ScrapeJob& job, const ScrapeOutcome& outcome) {
  // Starting from an explicit array keeps "posts" a list when there are none; a default Json value
  // would be null.
  Json posts = Json::array();
  for (const ScrapedPost& post : outcome.posts) posts.push_back(post);
  return Json{{"network", job.network},
              {"posts", std::move(posts)},
              {"quick", job.quick},
              {"sourceId", job.source_id},
              {"status", status_text(outcome.status)}};
}

// Turns any exception from the shell into an error status, which emit_result logs.
Status emit_scraped_posts(shell::Shell& shell, const Json& payload) {
  try {
    shell.emit("rh-scraped-posts", payload);
  } catch (...) {
    return err(what_of(std::current_exception()));
  }
  return {};
}

void scrape_profile_worker(ScrapeJob job, const ScrapeSettings& settings) {
  ScrapeOutcome outcome;
  try {
    outcome = run_network_scraper(job, settings);
  } catch (...) {
    log_err("[RH] Scraper failed: " + what_of(std::current_exception()));
    // With no posts, the avatar step returns at once and the job goes on to emit an empty result.
    outcome = {};
  }
  try {
    apply_avatar_step(job.network, job.profile_name, outcome.posts, settings);
  } catch (...) {
    // A failed lookup costs only the avatars: the scraped posts stay in `outcome` and are still
    // emitted.
    log_err("[RH AVATAR] failed: " + what_of(std::current_exception()));
  }
  // Building the line allocates and may throw. The empty catch keeps a logging problem from
  // stopping the emit below.
  try {
    log_out("[RH] ✅ " + job.profile_name + " (" + job.network + ") → " +
            std::to_string(outcome.posts.size()) +
            " posts, status=" + std::string(status_text(outcome.status)));
  } catch (...) {
  }
  emit_result(job, outcome);
}

}  // namespace rh::scrape
