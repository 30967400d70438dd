// Every outside address the scrapers contact, and their timeouts, pauses and size caps.
// Defaults are the real hosts by role; a JSON file named by the environment variable
// RAVLOHUB_SETTINGS overrides any of them (tests and local demos point them at fixtures).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace rh::scrape {

struct ScrapeSettings {
  // Base addresses (scheme and host, no trailing slash).
  std::string bluesky_api = "https://public.api.bsky.app";
  std::string bluesky_web = "https://bsky.app";
  std::string pinterest_web = "https://www.pinterest.com";
  std::string google_news = "https://news.google.com";
  std::string site_icons = "https://www.google.com";
  std::string youtube_web = "https://www.youtube.com";
  std::string youtube_thumbs = "https://i.ytimg.com";
  std::string spotify_web = "https://open.spotify.com";
  // The podcast directory's search interface (a full address ending in "/search").
  std::string podcast_search = "https://itunes.apple.com/search";
  // Facebook's basic-HTML site and its full site.
  std::string facebook_basic_web = "https://mbasic.facebook.com";
  std::string facebook_web = "https://www.facebook.com";
  // Instagram's site (profile pages, permalinks) and its mobile interface's host.
  std::string instagram_web = "https://www.instagram.com";
  std::string instagram_api = "https://i.instagram.com";
  // The application id Instagram's Android application sends (decimal digits).
  std::string instagram_app_id = "567067343352427";

  // Host names (no scheme): the video site's cookie-consent page (only looked for in page
  // text), and the domains that count as Facebook for the shared-link resolver.
  std::string youtube_consent_host = "consent.youtube.com";
  std::string facebook_domain = "facebook.com";
  std::string facebook_short_domain = "fb.com";
  std::string facebook_short_link_domain = "fb.me";
  // Host names Facebook's pages are read for: the outbound-link redirector, the picture
  // network (content-delivery domain, sandbox domain and its lookaside image host) and the
  // static-resource host whose pictures are page chrome, never post pictures.
  std::string facebook_redirector_host = "l.facebook.com";
  std::string facebook_cdn_domain = "fbcdn.net";
  std::string facebook_sandbox_domain = "fbsbx.com";
  std::string facebook_lookaside_host = "lookaside.fbsbx.com";
  std::string facebook_static_host = "static.xx.fbcdn.net";

  // Link previews skip addresses that contain any of these (lower-case substrings).
  std::vector<std::string> preview_skip_markers = {"facebook.com",  "fb.com",      "fb.me",
                                                   "instagram.com", "twitter.com", "t.co/",
                                                   "x.com/",        "fbcdn.net",   "fbsbx.com"};

  // The scraping client.
  long scrape_timeout_ms = 15000;
  int scrape_max_redirects = 5;
  // How long an Instagram scrape waits for its hidden window's answer.
  long hidden_view_wait_ms = 25000;
  // The link-preview client.
  long preview_timeout_ms = 8000;
  int preview_max_redirects = 3;
  long preview_pause_ms = 200;
  std::size_t preview_cache_max_entries = 4096;
  // Bodies are refused past these sizes while they are read.
  std::size_t max_body_bytes = 16 * 1024 * 1024;
  std::size_t max_image_bytes = 8000000;

  // Refuse loopback, private, link-local, CGNAT, multicast and unspecified addresses when
  // fetching addresses taken from third-party posts (link previews, image inlining).
  bool block_private_addresses = true;
  // An extra CA file trusted beside the system's (tests use a CA made at test time).
  std::string extra_ca_file;
};

// Applies the keys of a JSON object to `settings`; unknown keys and values of the wrong
// type are errors (named in the text), so a typo in a settings file never passes unnoticed.
// The keys of the main window's sites (config/site_settings.h) are left to their reader.
Status apply_settings_json(const Json& json, ScrapeSettings& settings);

// The defaults with the JSON file at `path` applied (at most 1 MiB, a JSON object).
Result<ScrapeSettings> read_settings_file(const std::string& path);

// The process's settings: the defaults with the file named by RAVLOHUB_SETTINGS applied,
// read once on first use. A file that cannot be read or applied is reported on standard
// error and the defaults stay.
const ScrapeSettings& scrape_settings();

}  // namespace rh::scrape
