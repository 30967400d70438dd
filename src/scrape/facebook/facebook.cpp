// The Facebook branch: requests, page variants and the outcome. Page reading lives in
// basic_page.cpp and page_data.cpp.
#include "scrape/facebook/facebook.h"

#include <set>
#include <unordered_set>

#include "og_metadata/link_preview.h"
#include "scrape/client/image_inline.h"
#include "scrape/facebook/addresses.h"
#include "scrape/facebook/basic_page.h"
#include "scrape/facebook/page_data.h"
#include "scrape/log.h"
#include "scrape/text/text.h"
#include "scrape/text/unicode.h"

namespace rh::scrape::facebook {
namespace {

constexpr std::size_t kMinBasicPageBytes = 2000;
// Counted in bytes after the body is made valid UTF-8. A page of this size or more is not searched
// for a login request at all.
constexpr std::size_t kLoginWallBelowBytes = 15000;
constexpr std::size_t kLoginWallChars = 20000;
// Used twice in the full-site pass: only a page below this size is searched for a script redirect,
// and a page still below it after the redirect step is rejected.
constexpr std::size_t kMinFullPageBytes = 50000;
constexpr std::size_t kMaxPosts = 10;
// Keep these in lower case: is_login_wall lower-cases the page before searching, so a phrase with
// a capital would not match.
constexpr std::string_view kLoginPhrases[] = {"you must log in", "musíte sa prihlásiť",
                                              "log in to facebook", "prihláste sa do facebook"};
// Tried in this order for each handle variant, up to the first page that gives posts. The empty
// entry is the profile page itself.
constexpr std::string_view kFullSiteSuffixes[] = {"/posts/", "", "/photos", "/videos"};
constexpr std::string_view kScriptRedirectMarker = "window.location.replace(\"";

const char* flag(bool b) {
  return b ? "true" : "false";
}

void write_lines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) log_out(line);
}

// A missing key, a value that is not a string and an empty string all come back as empty text;
// has_text_field tells the last from the other two.
std::string text_field(const ScrapedPost& post, const char* key) {
  if (!post.is_object()) return {};
  const auto it = post.find(key);
  return it != post.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A missing or non-boolean value counts as false, so posts without the flag pass through the
// tidying steps as ordinary ones.
bool true_field(const ScrapedPost& post, const char* key) {
  if (!post.is_object()) return false;
  const auto it = post.find(key);
  return it != post.end() && it->is_boolean() && it->get<bool>();
}

bool has_text_field(const ScrapedPost& post, const char* key) {
  if (!post.is_object()) return false;
  const auto it = post.find(key);
  return it != post.end() && it->is_string();
}

// The basic-HTML pass; the posts when a page gave two or more, else nothing (and whether a
// login wall was met).
std::optional<std::vector<ScrapedPost>> basic_html_pass(const ScrapeSettings& settings,
                                                        std::string_view handle, bool& login_wall) {
  HttpClient client(scrape_client_options(settings, kBasicUserAgent));
  // A client that can't be set up gives the same answer as no posts, so the caller moves on to the
  // full site.
  if (!client.setup_status()) return std::nullopt;
  const Headers headers = {
      {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
      {"Accept-Language", "en-US,en;q=0.9,sk;q=0.8"},
      {"Upgrade-Insecure-Requests", "1"},
      {"Cache-Control", "no-cache"},
  };
  for (const std::string& variant : facebook_handle_variants(handle)) {
    const std::string address = settings.facebook_basic_web + "/" + handle_segment(variant);
    log_out("[RH FB-mbasic] GET " + address);
    auto response = client.get(address, headers);
    if (!response) {
      log_err("[RH FB-mbasic] HTTP error: " + response.error());
      continue;
    }
    const std::string page = to_valid_utf8(response->body);
    log_out("[RH FB-mbasic] HTML size: " + std::to_string(page.size()) + " bytes");
    // Tested before the login phrases, so a tiny page doesn't count as a login wall: 1,500 bytes
    // asking for a login leave the flag as it was.
    if (page.size() < kMinBasicPageBytes) {
      log_out("[RH FB-mbasic] Response too small — likely error/redirect");
      continue;
    }
    if (is_login_wall(page)) {
      log_out("[RH FB-mbasic] Login wall detected");
      // Stays set for the rest of the pass, whatever later variants give. The full-site pass needs
      // it to tell a private profile from one that merely shows no posts.
      login_wall = true;
      continue;
    }
    PagePosts parsed = parse_basic_page(page, variant, settings);
    write_lines(parsed.log);
    const std::size_t count = parsed.posts.size();
    // A single post is not enough: it is logged and dropped, the next variant is tried, and after
    // the last one the full site takes over.
    if (count >= 2) {
      log_out("[RH FB] ✅ mbasic returned " + std::to_string(count) + " posts for '" + variant +
              "'");
      return std::move(parsed.posts);
    }
    if (count == 1) {
      log_out("[RH FB] mbasic only " + std::to_string(count) + " post(s) for '" + variant +
              "', trying www");
    }
  }
  return std::nullopt;
}

// What the full-site pass holds across its pages.
struct FullSiteState {
  std::vector<ScrapedPost> posts;
  // Text keys of the posts already taken; a post whose key is here is skipped.
  std::unordered_set<std::string> keys;
  std::optional<std::string> og_image;
  std::optional<std::string> og_description;
  // Starts as the handle as given and becomes the variant whose page supplied the Open Graph data.
  // Post ids and the profile address are built from it.
  std::string profile_variant;
  // Set once a page of full size has been read, even when no posts came out of it, which separates
  // an empty profile from pages that were all rejected.
  bool large_page = false;
};

// Reads one large page into the state; true when the post list is full.
bool read_large_page(FullSiteState& state, std::string_view page, const std::string& variant,
                     std::string_view suffix, const ScrapeSettings& settings) {
  // Until a usable picture is found, each large page overwrites picture, description and variant
  // together, so the three describe the same page. Once a picture is held, later pages leave them
  // alone.
  if (!state.og_image) {
    std::optional<std::string> image = find_meta_content(page, "og:image");
    if (image && !is_http_address(*image)) image.reset();  // pictures are web addresses only
    state.og_image = std::move(image);
    state.og_description = find_meta_content(page, "og:description");
    state.profile_variant = variant;
    if (state.og_image) {
      if (auto name = avatar_basename(*state.og_image))
        log_out("[RH FB-www] Page avatar basename to exclude: " + *name);
    }
  }
  // Handed to the extraction so that the profile's own picture is not taken for a post's picture.
  const std::optional<std::string> basename =
      state.og_image ? avatar_basename(*state.og_image) : std::nullopt;
  PagePosts extracted = extract_facebook_posts(page, variant, basename, settings);
  write_lines(extracted.log);
  log_out("[RH FB-www] Parsed " + std::to_string(extracted.posts.size()) + " posts from " +
          variant + std::string(suffix));
  state.large_page = true;
  for (ScrapedPost& post : extracted.posts) {
    const std::string body = text_field(post, "body");
    const std::string ts =
        has_text_field(post, "publishedAt") ? text_field(post, "publishedAt") : std::string("?");
    log_out("[RH FB-www] POST " + variant + std::string(suffix) + " ts=" + ts +
            " est=" + flag(true_field(post, "tsEstimated")) +
            " :: " + replace_all(first_chars(body, 40), "\n", " "));
    // The first post with a given text key wins; insert reports false for a repeat.
    if (!state.keys.insert(post_text_key(body)).second) continue;
    state.posts.push_back(std::move(post));
    if (state.posts.size() >= kMaxPosts) return true;
  }
  return false;
}

// Builds the one post shown when large pages had Open Graph data but no posts. Its time is the
// moment of reading, hence tsUnknown, and a missing picture becomes JSON null.
ScrapedPost profile_post(const FullSiteState& state, const ScrapeSettings& settings) {
  ScrapedPost post = Json::object();
  post["id"] = "fb-" + state.profile_variant + "-profile";
  post["body"] = state.og_description.value_or("");
  post["imageUrl"] = state.og_image ? Json(*state.og_image) : Json();
  post["videoThumbUrl"] = Json();
  post["permalink"] = profile_address(settings, state.profile_variant);
  post["publishedAt"] = now_iso_utc();
  post["tsUnknown"] = true;
  return post;
}

}  // namespace

// For "janKo" this gives "janKo", "JanKo", "janko"; for "nike" just "nike" and "Nike", since the
// lower-cased form repeats the first. The given handle goes in even when empty, so the list has a
// first element, which the full-site pass relies on.
std::vector<std::string> facebook_handle_variants(std::string_view handle) {
  std::vector<std::string> variants{std::string(handle)};
  const auto add = [&](std::string candidate) {
    for (const std::string& v : variants)
      if (v == candidate) return;
    variants.push_back(std::move(candidate));
  };
  if (!handle.empty()) {
    std::size_t first_end = 0;
    // Moves first_end past one whole character, so a first letter of several bytes, such as "š",
    // is upper-cased intact and not cut in the middle.
    next_code_point(handle, first_end);
    add(to_upper_full(handle.substr(0, first_end)) + std::string(handle.substr(first_end)));
    add(to_lower_full(handle));
  }
  return variants;
}

bool is_login_wall(std::string_view page) {
  if (page.size() >= kLoginWallBelowBytes) return false;  // a real page, whatever it says
  const std::string head = to_lower_full(first_chars(page, kLoginWallChars));
  for (std::string_view phrase : kLoginPhrases)
    if (head.find(phrase) != std::string::npos) return true;
  return false;
}

// An error here means the request itself failed. Callers judge the page by its size and content.
Result<std::string> fetch_facebook_page(const HttpClient& client, const std::string& address) {
  Headers headers = browser_page_headers();
  headers.emplace_back("Sec-Fetch-Dest", "document");
  headers.emplace_back("Sec-Fetch-Mode", "navigate");
  headers.emplace_back("Sec-Fetch-Site", "none");
  auto response = client.get(address, headers);
  if (!response) return err(response.error());
  return to_valid_utf8(response->body);
}

std::optional<std::string> script_redirect_target(std::string_view page,
                                                  const ScrapeSettings& settings) {
  // A page this large is taken as real content, so a redirect marker somewhere in its scripts is
  // ignored.
  if (page.size() >= kMinFullPageBytes) return std::nullopt;
  const std::size_t at = page.find(kScriptRedirectMarker);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = at + kScriptRedirectMarker.size();
  const std::size_t end = page.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  // Unescaping has to come before the prefix test below, because scripts write "/" as "\/" and the
  // raw text would not match. The slash added to the site's address in that test keeps out longer
  // host names that merely begin the same way.
  std::string target = unescape_address_escapes(page.substr(start, end - start), kEscapedSlash);
  // Only the full site's own pages: a script can send a browser anywhere, not this client.
  if (target.rfind(settings.facebook_web + "/", 0) != 0) return std::nullopt;
  return target;
}

// The order matters: both removals come first, so that times are borrowed only from posts that
// stay and ids number the final list without gaps.
std::vector<std::string> tidy_full_site_posts(std::vector<ScrapedPost>& posts,
                                              std::string_view profile_variant) {
  std::vector<std::string> log;

  std::set<std::string> times;
  std::vector<ScrapedPost> kept;
  for (ScrapedPost& post : posts) {
    // The insert stands last in the chain, so only real times enter the set. With real A, real A
    // and estimated A, the second is dropped and the third stays: estimated times come from the
    // moment of reading and may coincide by chance.
    const bool keep = !post.is_object() || !has_text_field(post, "publishedAt") ||
                      true_field(post, "tsEstimated") ||
                      times.insert(text_field(post, "publishedAt")).second;
    if (keep) kept.push_back(std::move(post));
  }
  // Moving posts out leaves the old vector's size unchanged, so the difference is the number
  // dropped. This must run before the assignment below.
  if (kept.size() < posts.size()) {
    log.push_back("[RH FB-www] Dropped " + std::to_string(posts.size() - kept.size()) +
                  " comment(s) sharing the exact timestamp of an earlier post");
  }
  posts = std::move(kept);

  // Stays true for an empty list, which skips the removal. When every post is a likely comment
  // they are all kept, so this step can't empty the list.
  bool all_comments = true;
  for (const ScrapedPost& post : posts)
    all_comments = all_comments && true_field(post, "likelyComment");
  if (!all_comments) {
    const std::size_t before = posts.size();
    std::erase_if(posts, [](const ScrapedPost& post) { return true_field(post, "likelyComment"); });
    log.push_back("[RH FB-www] Dropped " + std::to_string(before - posts.size()) +
                  " likely comment(s) (no timestamp, no post link)");
  }

  // The latest real time met in list order. Estimated posts after it take that time; those before
  // the first real one wait for it. For estimated, T1, estimated, T2, estimated the result is T1,
  // T1, T1, T2, T2.
  std::optional<std::string> real;
  // Pointers into the list: nothing may be added to or removed from it during this loop.
  std::vector<ScrapedPost*> waiting;
  for (ScrapedPost& post : posts) {
    if (!post.is_object()) continue;
    const bool estimated = true_field(post, "tsEstimated");
    if (has_text_field(post, "publishedAt") && !estimated) {
      if (!real) {
        for (ScrapedPost* w : waiting) {
          (*w)["publishedAt"] = post["publishedAt"];
          (*w)["tsUnknown"] = false;
        }
        waiting.clear();
      }
      real = text_field(post, "publishedAt");
    } else if (estimated) {
      if (real) {
        // tsEstimated stays true, so a borrowed time can still be told from the post's own. If no
        // real time turns up, waiting posts keep their time of reading and stay tsUnknown.
        post["publishedAt"] = *real;
        post["tsUnknown"] = false;
      } else {
        waiting.push_back(&post);
      }
    }
  }

  // The extraction numbered posts before any were dropped, so ids are rewritten from 0 by final
  // position.
  for (std::size_t i = 0; i < posts.size(); ++i) {
    if (posts[i].is_object())
      posts[i]["id"] = "fb-" + std::string(profile_variant) + "-" + std::to_string(i);
  }
  return log;
}

ScrapeOutcome scrape_facebook_full_site(const ScrapeSettings& settings, std::string_view handle,
                                        bool login_wall) {
  auto client = make_scrape_client(settings);
  if (!client) return {};
  const std::vector<std::string> variants = facebook_handle_variants(handle);
  FullSiteState state;
  state.profile_variant = variants.front();
  bool full = false;
  for (const std::string& variant : variants) {
    for (std::string_view suffix : kFullSiteSuffixes) {
      // Checked before each request: one page that gave posts ends the suffixes, and the same test
      // after the inner loop ends the variants.
      if (full || !state.posts.empty()) break;
      const std::string address =
          settings.facebook_web + "/" + handle_segment(variant) + std::string(suffix);
      log_out("[RH FB-www] GET " + address);
      auto page = fetch_facebook_page(*client, address);
      if (!page) {
        log_err("[RH FB-www] HTTP error: " + page.error());
        continue;
      }
      if (auto target = script_redirect_target(*page, settings)) {
        log_out("[RH FB-www] Following JS redirect → " + std::string(log_address(*target)));
        // One redirect is followed at most, as the new page is not searched for another. If the
        // fetch fails, the small page stays and the size test below rejects it.
        if (auto followed = fetch_facebook_page(*client, *target)) page = std::move(followed);
      }
      log_out("[RH FB-www] HTML len: " + std::to_string(page->size()) +
              " bytes (variant: " + variant + std::string(suffix) + ")");
      if (page->size() < kMinFullPageBytes) {
        log_out("[RH FB-www] ⚠ Small HTML — variant rejected. Preview: " +
                std::string(first_chars(*page, 200)));
        continue;
      }
      full = read_large_page(state, *page, variant, suffix, settings);
    }
    if (full || !state.posts.empty()) break;
  }

  if (state.posts.empty()) {
    // All three signs are needed: the basic site asked for a login, a full-size page was read, and
    // it carried a profile picture. Without the login wall the same page yields the single profile
    // post instead.
    if (login_wall && state.large_page && state.og_image) {
      log_out(
          "[RH FB-www] Private profile classified (mbasic login wall + www OG profile + 0 posts)");
      return ScrapeOutcome{{}, ScrapeStatus::Private};
    }
    // With no large page, or one without picture and description, there is nothing to build a post
    // from, so the outcome is left at its defaults.
    if (!state.large_page || (!state.og_image && !state.og_description)) return {};
    log_out("[RH FB-www] OG fallback active");
    return ScrapeOutcome{{profile_post(state, settings)}, ScrapeStatus::Ok};
  }
  write_lines(tidy_full_site_posts(state.posts, state.profile_variant));
  log_out("[RH FB-www] ✅ Final post count after multi-URL union: " +
          std::to_string(state.posts.size()));
  return ScrapeOutcome{std::move(state.posts), ScrapeStatus::Ok};
}

ScrapeOutcome run_facebook_passes(const ScrapeSettings& settings, std::string_view handle) {
  log_out("[RH FB] === Starting Facebook scrape for '" + std::string(handle) + "' ===");
  bool login_wall = false;
  // Posts from the basic site are returned as parsed; the tidying steps belong to the full-site
  // pass. The call also fills login_wall, which must reach that pass.
  if (auto posts = basic_html_pass(settings, handle, login_wall))
    return ScrapeOutcome{std::move(*posts), ScrapeStatus::Ok};
  log_out(std::string("[RH FB] mbasic exhausted (login_wall=") + flag(login_wall) +
          "), falling back to " + host_of(settings.facebook_web));
  return scrape_facebook_full_site(settings, handle, login_wall);
}

void finish_facebook_posts(ScrapeOutcome& outcome, std::string_view handle,
                           const ScrapeSettings& settings) {
  // Returns before previews and pictures, so a private profile causes no further requests here.
  if (outcome.status == ScrapeStatus::Private) {
    outcome.posts.clear();
    return;
  }
  // Runs before the pictures are inlined, so the picture step sees the posts as the previews left
  // them.
  og::enrich_link_previews(outcome.posts, settings);
  if (outcome.posts.empty()) return;
  // The referer carries the handle as one encoded path segment, so no typed character
  // reaches a request header raw.
  auto count = inline_post_pictures(outcome.posts, settings, profile_address(settings, handle));
  if (!count) return;
  log_out("[RH FB] Inlined images: " + std::to_string(count->ok) + " ok, " +
          std::to_string(count->failed) + " failed");
}

ScrapeOutcome scrape_facebook_profile(const ScrapeSettings& settings, std::string_view handle) {
  ScrapeOutcome outcome = run_facebook_passes(settings, handle);
  finish_facebook_posts(outcome, handle, settings);
  return outcome;
}

}  // namespace rh::scrape::facebook
