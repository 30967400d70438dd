/*
 * Tries the sources in a fixed order and carries what is known so far in one Progress value.
 * hidden_window_step creates it, mobile_interface_step updates it if ask_mobile is still set, and
 * scrape_instagram_profile then either stops on a rate-limited or private status or, lacking
 * posts, goes on to profile_page_step. Posts from whichever source answered pass through link
 * previews and picture inlining before they are returned. A failing step logs its error and lets
 * the next one run.
 */
#include "scrape/instagram/instagram.h"

#include "og_metadata/link_preview.h"
#include "scrape/client/http_client.h"
#include "scrape/client/image_inline.h"
#include "scrape/client/url_encode.h"
#include "scrape/instagram/hidden_view.h"
#include "scrape/instagram/payload.h"
#include "scrape/instagram/profile_page.h"
#include "scrape/log.h"
#include "scrape/text/unicode.h"

namespace rh::scrape::instagram {
namespace {

// A body must be longer than this to be parsed; exactly 100 bytes is still a miss.
constexpr std::size_t kMinBodyBytes = 100;
constexpr std::size_t kMaxUserNameBytes = 30;
// Separates the answer from page HTML that may be appended to it.
constexpr std::string_view kPageMarker = "\n<!--HTML-->";
// Used for logging alone; it has no influence on the result.
constexpr std::string_view kDiagMarker = R"("rhDiag":")";
constexpr std::size_t kDiagChars = 100;
constexpr std::size_t kMissBodyChars = 1000;

Headers mobile_headers(const ScrapeSettings& settings) {
  return {{"User-Agent", std::string(kMobileUserAgent)},
          {"X-IG-App-ID", settings.instagram_app_id},
          {"Accept", "*/*"},
          {"Accept-Language", "en-US"}};
}

// Describes a top-level navigation to an HTML page, where mobile_headers describes an app's data
// request.
Headers page_headers() {
  return {{"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
          {"Accept-Language", "en-US,en;q=0.9"},
          {"Sec-Fetch-Dest", "document"},
          {"Sec-Fetch-Mode", "navigate"},
          {"Sec-Fetch-Site", "none"}};
}

// Where the scrape stands after the hidden window: posts taken, or the status it set and
// whether the mobile interface is still to be asked.
struct Progress {
  // The defaults mean "nothing learned, ask the next source", so a step that fails can simply
  // return an empty Progress.
  ScrapeOutcome taken;
  ScrapeStatus status = ScrapeStatus::Ok;
  bool ask_mobile = true;
};

// The body is quoted as far as its first 1,000 characters: a miss may carry a whole page.
void log_miss(const std::string& name, const HiddenViewResult& result) {
  log_out("[RH IG EMBED] username=" + name + " MISS status=" + std::to_string(result.status) +
          " body=" + debug_quoted(first_chars(result.body, kMissBodyChars)) + " → falling back");
}

Progress hidden_window_step(shell::Shell* shell, const ScrapeSettings& settings,
                            std::string_view user_name) {
  // Preset for a name that is not plain: no window opens, and since -4 is not 200 the value takes
  // the ordinary miss path below. A null shell becomes an error instead, handled like a failed
  // window.
  Result<HiddenViewResult> step = HiddenViewResult{"invalid username", -4};
  if (is_plain_user_name(user_name)) {
    if (shell)
      step = fetch_via_hidden_view(*shell, settings, user_name);
    else
      step = err(std::string("window build failed: no window shell"));
  }
  if (!step) {
    log_out("[RH IG WEBVIEW] desktop webview error: " + step.error() + " → falling back");
    return {};
  }
  HiddenViewResult& result = *step;
  // The HTML is cut off before the length test, so a short answer followed by a long page still
  // counts as a miss. With 1,000 bytes and the 12-byte marker at 200, the log reports 788 and 200
  // bytes remain.
  if (auto at = result.body.find(kPageMarker); at != std::string::npos) {
    log_out("[RH IG WEBVIEW] miss (" +
            std::to_string(result.body.size() - at - kPageMarker.size()) + " bytes of page HTML)");
    result.body.resize(at);
  }
  const std::string name(user_name);
  log_out("[RH IG WEBVIEW] status=" + std::to_string(result.status) +
          " body_len=" + std::to_string(result.body.size()) + " username=" + name);
  if (result.status != 200 || result.body.size() <= kMinBodyBytes) {
    log_miss(name, result);
    return {};
  }
  ScrapeOutcome parsed = parse_instagram_payload(result.body, user_name, settings.instagram_web);
  if (auto at = result.body.find(kDiagMarker); at != std::string::npos)
    log_out("[RH IG WEBVIEW] " +
            std::string(first_chars(std::string_view(result.body).substr(at), kDiagChars)));
  log_out("[RH IG EMBED] username=" + name +
          " parsed_status=" + std::string(status_text(parsed.status)) +
          " posts=" + std::to_string(parsed.posts.size()));
  Progress progress;
  // Read before parsed is moved from below.
  progress.status = parsed.status;
  if (!parsed.posts.empty()) {
    log_out("[RH IG] ✅ WEBVIEW (desktop) succeeded: " + std::to_string(parsed.posts.size()) +
            " posts");
    progress.taken = std::move(parsed);
    // Posts are in hand, so the mobile interface is not asked.
    progress.ask_mobile = false;
  } else if (parsed.status == ScrapeStatus::Private || parsed.status == ScrapeStatus::NotFound) {
    // Both statuses are taken as conclusive enough to skip the mobile interface. Private then ends
    // the scrape, while NotFound still lets the profile page be tried.
    progress.ask_mobile = false;
  } else {
    log_miss(name, result);
    // An empty answer with another status proves nothing about the profile, so its status is
    // dropped and the mobile interface is asked with a clean slate.
    progress.status = ScrapeStatus::Ok;
  }
  return progress;
}

// Updates progress in place: a failed request leaves it untouched, and an answer may change the
// status, the posts or both.
void mobile_interface_step(const HttpClient& client, const ScrapeSettings& settings,
                           const std::string& address, std::string_view user_name,
                           Progress& progress) {
  auto response = client.get(address, mobile_headers(settings));
  if (!response) {
    log_err("[RH IG] API request error: " + response.error());
    return;
  }
  // Neither branch returns: the body length is still logged, and the 2xx test below then leaves
  // the function with this status kept.
  if (response->status == 404) {
    log_out("[RH IG] API status=404 → not_found");
    progress.status = ScrapeStatus::NotFound;
  } else if (response->status == 429) {
    log_out("[RH IG] API status=429 → rate_limited");
    progress.status = ScrapeStatus::RateLimited;
  }
  const std::string body = to_valid_utf8(response->body);
  log_out("[RH IG] API status=" + std::to_string(response->status) +
          ", body_len=" + std::to_string(body.size()));
  if (response->status < 200 || response->status > 299 || body.size() <= kMinBodyBytes) return;
  ScrapeOutcome parsed = parse_instagram_payload(body, user_name, settings.instagram_web);
  // Replaces the status even when no posts were parsed, so a profile found to be private here
  // stops the caller before the page request.
  progress.status = parsed.status;
  if (!parsed.posts.empty()) {
    log_out("[RH IG] ✅ API succeeded: " + std::to_string(parsed.posts.size()) + " posts");
    progress.taken.posts = std::move(parsed.posts);
  } else {
    log_out("[RH IG] API returned but no posts parsed (status=" +
            std::string(status_text(parsed.status)) + ")");
  }
}

// Last resort, reached when no earlier step gave posts. It reports no status of its own: an empty
// list covers a failed request, an empty body and a page without posts alike.
std::vector<ScrapedPost> profile_page_step(const HttpClient& client, const ScrapeSettings& settings,
                                           std::string_view user_name) {
  const std::string address = profile_address(settings, user_name);
  log_out("[RH IG] HTML fallback GET " + address);
  auto response = client.get(address, page_headers());
  if (!response) {
    log_err("[RH IG] HTTP error: " + response.error());
    return {};
  }
  if (response->body.empty()) return {};
  const std::string page = to_valid_utf8(response->body);
  log_out("[RH IG] HTML length: " + std::to_string(page.size()) + " bytes");
  std::vector<ScrapedPost> posts = scan_profile_page(page, user_name, settings.instagram_web);
  log_out("[RH IG] Parsed " + std::to_string(posts.size()) + " posts from HTML payloads");
  // The Open Graph tags are read when the markers gave nothing, and add at most one post.
  if (posts.empty())
    if (auto post = open_graph_post(page, user_name, address)) posts.push_back(std::move(*post));
  return posts;
}

}  // namespace

// Guards the hidden window step alone; the other steps encode the name into their addresses.
// Non-ASCII letters fail because their UTF-8 bytes lie outside the accepted ranges.
bool is_plain_user_name(std::string_view user_name) {
  if (user_name.empty() || user_name.size() > kMaxUserNameBytes) return false;
  for (char c : user_name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::string profile_address(const ScrapeSettings& settings, std::string_view user_name) {
  return settings.instagram_web + "/" + encode_path_segment(user_name) + "/";
}

ScrapeOutcome scrape_instagram_profile(shell::Shell* shell, const ScrapeSettings& settings,
                                       std::string_view user_name) {
  // Built before any source is tried, so without a client not even the hidden window is opened.
  auto client = make_scrape_client(settings);
  if (!client) return {};
  // Built and logged up front, so this log line does not prove the request was sent: the hidden
  // window may make it unnecessary.
  const std::string mobile_address =
      settings.instagram_api +
      "/api/v1/users/web_profile_info/?username=" + percent_encode(user_name);
  log_out("[RH IG] API GET (mobile) " + mobile_address);
  log_out("[RH IG WEBVIEW] fetching " + std::string(user_name) + " (desktop) …");

  Progress progress = hidden_window_step(shell, settings, user_name);
  if (progress.ask_mobile)
    mobile_interface_step(*client, settings, mobile_address, user_name, progress);

  // Must come before the page step, or a rate-limited scrape would send one more request.
  if (progress.status == ScrapeStatus::RateLimited) {
    log_out("[RH IG] ⛔ rate-limited (HTTP 429) — skipping fallbacks, cooldown engages on frontend");
    return ScrapeOutcome{{}, ScrapeStatus::RateLimited};
  }
  if (progress.status == ScrapeStatus::Private) return ScrapeOutcome{{}, ScrapeStatus::Private};
  std::vector<ScrapedPost> posts = std::move(progress.taken.posts);
  // A NotFound status also gets here, so the page has a chance to contradict it.
  if (posts.empty()) posts = profile_page_step(*client, settings, user_name);

  og::enrich_link_previews(posts, settings);
  // Picture addresses come from the pages: fetched through the guarded picture client.
  if (!posts.empty()) {
    // The profile's address is passed along with the posts; the counts are logged when the call
    // returns any.
    if (auto count = inline_post_pictures(posts, settings, profile_address(settings, user_name)))
      log_out("[RH IG] Inlined images: " + std::to_string(count->ok) + " ok, " +
              std::to_string(count->failed) + " failed");
  }
  // NotFound survives only if the page gave nothing either: a mobile 404 followed by 3 posts from
  // the page ends as Ok with 3 posts, and the same 404 with no posts ends as NotFound. Misses and
  // request errors without such a status end as Ok with an empty list.
  const ScrapeStatus status = posts.empty() && progress.status == ScrapeStatus::NotFound
                                  ? ScrapeStatus::NotFound
                                  : ScrapeStatus::Ok;
  return ScrapeOutcome{std::move(posts), status};
}

}  // namespace rh::scrape::instagram
