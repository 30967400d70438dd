// Settings of the scrapers: defaults, the JSON keys that override them, the process's copy.
#include "scrape/settings.h"

#include <cstdlib>
#include <functional>
#include <limits>
#include <string_view>

#include "config/settings_file.h"
#include "config/site_settings.h"
#include "scrape/log.h"

namespace rh::scrape {
namespace {

using Apply = std::function<Status(const Json&, ScrapeSettings&)>;

Error type_error(std::string_view key, std::string_view wanted, const Json& value) {
  return err("settings key \"" + std::string(key) + "\": expected " + std::string(wanted) +
             ", got " + describe_json_value(value));
}

// Builds the function that checks and stores one setting. It keeps the member pointer and a view
// of the key, not a copy, so the key must outlive it; the string literals in the table do.
Apply base_address(std::string ScrapeSettings::*member, std::string_view key) {
  return [member, key](const Json& value, ScrapeSettings& s) -> Status {
    if (!value.is_string()) return type_error(key, "a string", value);
    std::string text = value.get<std::string>();
    if (text.rfind("http://", 0) != 0 && text.rfind("https://", 0) != 0) {
      return err("settings key \"" + std::string(key) +
                 "\": expected an http:// or https:// address, got " + describe_json_value(value));
    }
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    s.*member = std::move(text);
    return Status::success();
  };
}

// A host name: ASCII letters, digits, "-" and ".", stored in lower case.
Apply host_name(std::string ScrapeSettings::*member, std::string_view key) {
  return [member, key](const Json& value, ScrapeSettings& s) -> Status {
    if (!value.is_string()) return type_error(key, "a string", value);
    std::string text = value.get<std::string>();
    bool ok = !text.empty() && text.size() <= 253;
    // Each character is lower-cased in place before it is tested, so "Foo-1" is stored as "foo-1",
    // while "foo_1" is refused. ok can only go from true to false, so one bad character settles
    // the result.
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      ok = ok && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.');
    }
    if (!ok) return type_error(key, "a host name", value);
    s.*member = std::move(text);
    return Status::success();
  };
}

// A JSON integer within [min, max].
template <typename T>
Apply integer(T ScrapeSettings::*member, std::string_view key, T min) {
  return [member, key, min](const Json& value, ScrapeSettings& s) -> Status {
    // The upper bound is that of the member's own type, so it can differ between platforms for
    // long and std::size_t.
    const auto max = std::numeric_limits<T>::max();
    const std::string wanted =
        "an integer from " + std::to_string(min) + " to " + std::to_string(max);
    std::uint64_t v = 0;
    // The JSON type keeps unsigned and signed integers apart, so both are brought to one 64-bit
    // unsigned value. Negative numbers and fractions, even 2.0, end in the error.
    if (value.is_number_unsigned()) {
      v = value.get<std::uint64_t>();
    } else if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
      v = static_cast<std::uint64_t>(value.get<std::int64_t>());
    } else {
      return type_error(key, wanted, value);
    }
    // The range is tested before the narrowing cast. For a 32-bit int, 3000000000 is above
    // 2147483647 and is refused here instead of being stored as another number.
    if (v < static_cast<std::uint64_t>(min) || v > static_cast<std::uint64_t>(max)) {
      return type_error(key, wanted, value);
    }
    s.*member = static_cast<T>(v);
    return Status::success();
  };
}

Apply boolean(bool ScrapeSettings::*member, std::string_view key) {
  return [member, key](const Json& value, ScrapeSettings& s) -> Status {
    if (!value.is_boolean()) return type_error(key, "a boolean", value);
    s.*member = value.get<bool>();
    return Status::success();
  };
}

// A JSON text of 1 to 32 decimal digits.
Apply digits(std::string ScrapeSettings::*member, std::string_view key) {
  return [member, key](const Json& value, ScrapeSettings& s) -> Status {
    if (!value.is_string()) return type_error(key, "a string of digits", value);
    const std::string& text = value.get_ref<const std::string&>();
    // The value stays text, so leading zeros survive and 32 digits fit, which no 64-bit integer
    // could hold.
    bool ok = !text.empty() && text.size() <= 32;
    for (char c : text) ok = ok && c >= '0' && c <= '9';
    if (!ok) return type_error(key, "a string of digits", value);
    s.*member = text;
    return Status::success();
  };
}

// Takes any string, the empty one included; whether the file exists is not looked at here.
Status apply_extra_ca_file(const Json& value, ScrapeSettings& s) {
  if (!value.is_string()) return type_error("extraCaFile", "a string", value);
  s.extra_ca_file = value.get<std::string>();
  return Status::success();
}

// The list given replaces the former one and is not added to it, so an empty array clears the
// markers. It is gathered in a local vector first, and a bad element leaves the setting as it was.
Status apply_skip_markers(const Json& value, ScrapeSettings& s) {
  constexpr std::string_view kKey = "previewSkipMarkers";
  if (!value.is_array()) return type_error(kKey, "an array of strings", value);
  std::vector<std::string> markers;
  for (const Json& item : value) {
    if (!item.is_string() || item.get_ref<const std::string&>().empty()) {
      // The element itself is described, not the whole array, so the message shows which kind of
      // value was wrong.
      return type_error(kKey, "an array of non-empty strings", item);
    }
    markers.push_back(item.get<std::string>());
  }
  s.preview_skip_markers = std::move(markers);
  return Status::success();
}

// Pairs each JSON key with the function that applies it. A new setting needs a row here, or
// apply_settings_json refuses its key as unknown. The key is written twice in most rows, once for
// the lookup and once for error messages, and the two must agree. The last argument of an integer
// row is the smallest value allowed: 0 is accepted for scrapeMaxRedirects but not for
// scrapeTimeoutMs.
const std::vector<std::pair<std::string_view, Apply>>& appliers() {
  using S = ScrapeSettings;
  // Built once, on the first call, and kept until the program ends, so pointers to its elements
  // stay valid.
  static const std::vector<std::pair<std::string_view, Apply>> table = {
      {"blueskyApi", base_address(&S::bluesky_api, "blueskyApi")},
      {"blueskyWeb", base_address(&S::bluesky_web, "blueskyWeb")},
      {"pinterestWeb", base_address(&S::pinterest_web, "pinterestWeb")},
      {"googleNews", base_address(&S::google_news, "googleNews")},
      {"siteIcons", base_address(&S::site_icons, "siteIcons")},
      {"youtubeWeb", base_address(&S::youtube_web, "youtubeWeb")},
      {"youtubeThumbs", base_address(&S::youtube_thumbs, "youtubeThumbs")},
      {"spotifyWeb", base_address(&S::spotify_web, "spotifyWeb")},
      {"podcastSearch", base_address(&S::podcast_search, "podcastSearch")},
      {"facebookBasicWeb", base_address(&S::facebook_basic_web, "facebookBasicWeb")},
      {"facebookWeb", base_address(&S::facebook_web, "facebookWeb")},
      {"instagramWeb", base_address(&S::instagram_web, "instagramWeb")},
      {"instagramApi", base_address(&S::instagram_api, "instagramApi")},
      {"instagramAppId", digits(&S::instagram_app_id, "instagramAppId")},
      {"youtubeConsentHost", host_name(&S::youtube_consent_host, "youtubeConsentHost")},
      {"facebookDomain", host_name(&S::facebook_domain, "facebookDomain")},
      {"facebookShortDomain", host_name(&S::facebook_short_domain, "facebookShortDomain")},
      {"facebookShortLinkDomain",
       host_name(&S::facebook_short_link_domain, "facebookShortLinkDomain")},
      {"facebookRedirectorHost", host_name(&S::facebook_redirector_host, "facebookRedirectorHost")},
      {"facebookCdnDomain", host_name(&S::facebook_cdn_domain, "facebookCdnDomain")},
      {"facebookSandboxDomain", host_name(&S::facebook_sandbox_domain, "facebookSandboxDomain")},
      {"facebookLookasideHost", host_name(&S::facebook_lookaside_host, "facebookLookasideHost")},
      {"facebookStaticHost", host_name(&S::facebook_static_host, "facebookStaticHost")},
      {"previewSkipMarkers", apply_skip_markers},
      {"scrapeTimeoutMs", integer<long>(&S::scrape_timeout_ms, "scrapeTimeoutMs", 1)},
      {"scrapeMaxRedirects", integer<int>(&S::scrape_max_redirects, "scrapeMaxRedirects", 0)},
      {"hiddenViewWaitMs", integer<long>(&S::hidden_view_wait_ms, "hiddenViewWaitMs", 1)},
      {"previewTimeoutMs", integer<long>(&S::preview_timeout_ms, "previewTimeoutMs", 1)},
      {"previewMaxRedirects", integer<int>(&S::preview_max_redirects, "previewMaxRedirects", 0)},
      {"previewPauseMs", integer<long>(&S::preview_pause_ms, "previewPauseMs", 0)},
      {"previewCacheMaxEntries",
       integer<std::size_t>(&S::preview_cache_max_entries, "previewCacheMaxEntries", 0)},
      {"maxBodyBytes", integer<std::size_t>(&S::max_body_bytes, "maxBodyBytes", 1)},
      {"maxImageBytes", integer<std::size_t>(&S::max_image_bytes, "maxImageBytes", 1)},
      {"blockPrivateAddresses", boolean(&S::block_private_addresses, "blockPrivateAddresses")},
      {"extraCaFile", apply_extra_ca_file},
  };
  return table;
}

// This cannot fail for the caller: with the variable unset or empty, or the file unreadable or
// invalid, the defaults are returned. Only the file errors are logged.
ScrapeSettings load_process_settings() {
  ScrapeSettings settings;
  const char* path = std::getenv("RAVLOHUB_SETTINGS");
  if (path == nullptr || *path == '\0') return settings;
  auto loaded = read_settings_file(path);
  if (!loaded) {
    log_err("[RH] settings " + std::string(log_address(path, 200)) + ": " + loaded.error() +
            " (defaults stay)");
    return settings;
  }
  log_out("[RH] settings read from " + std::string(log_address(path, 200)));
  return std::move(loaded).value();
}

}  // namespace

// Applies the object's keys on top of the settings passed in, so keys it does not name keep their
// values. The first bad key or value ends the call with an error.
Status apply_settings_json(const Json& json, ScrapeSettings& settings) {
  if (!json.is_object()) {
    return err("settings: expected a JSON object, got " + describe_json_value(json));
  }
  ScrapeSettings updated = settings;  // all or nothing
  for (auto it = json.begin(); it != json.end(); ++it) {
    const std::string& key = it.key();
    const Apply* apply = nullptr;
    for (const auto& [name, fn] : appliers()) {
      // Points into the static table, so the pointer is still good after the loop. The names in
      // the table are distinct, so at most one row matches.
      if (name == key) apply = &fn;
    }
    // Keys of the site settings share the same file; they are passed over here without a look at
    // their values.
    if (apply == nullptr && config::is_site_settings_key(key)) continue;  // the sites' own
    if (apply == nullptr) return err("settings: unknown key \"" + key + "\"");
    Status status = (*apply)(it.value(), updated);
    if (!status) return status;
  }
  // Reached only when each key went through: if the third of three keys is bad, the first two are
  // dropped along with the copy.
  settings = std::move(updated);
  return Status::success();
}

Result<ScrapeSettings> read_settings_file(const std::string& path) {
  const auto json = config::read_settings_json(path);
  if (!json) return err(json.error());
  // Starts from the defaults, not from the settings in use, so a file needs to name only what it
  // changes.
  ScrapeSettings settings;
  Status status = apply_settings_json(*json, settings);
  if (!status) return err(status.error());
  return settings;
}

// The first call loads the settings, whichever thread makes it, and other threads calling
// meanwhile wait for it. Later changes to the file or the environment variable have no effect
// until a restart. The reference stays valid until the program's static objects are destroyed.
const ScrapeSettings& scrape_settings() {
  static const ScrapeSettings settings = load_process_settings();
  return settings;
}

}  // namespace rh::scrape
