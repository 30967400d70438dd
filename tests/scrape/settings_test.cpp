// Settings of the scrapers: defaults, keys, type errors and the process's copy.
#include "scrape/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "scrape/client/http_client.h"
#include "support/test_app.h"

namespace rh::scrape {
namespace {

// Builds ScrapeSettings values and checks how JSON changes them, from the built-in defaults up to
// the copy the whole process shares. Most cases parse a literal, hand it to apply_settings_json
// with a fresh settings object, and then look at both the returned status and the fields. The file
// cases go through read_settings_file, which returns either a complete settings object or an error
// text. The last case covers scrape_settings(), which takes its file path from an environment
// variable and keeps its first result, so it needs a new process for each path.
TEST(ScrapeSettings, Defaults) {
  const ScrapeSettings s;
  EXPECT_EQ(s.bluesky_api, "https://public.api.bsky.app");
  EXPECT_EQ(s.bluesky_web, "https://bsky.app");
  EXPECT_EQ(s.pinterest_web, "https://www.pinterest.com");
  EXPECT_EQ(s.google_news, "https://news.google.com");
  EXPECT_EQ(s.site_icons, "https://www.google.com");
  EXPECT_EQ(s.preview_skip_markers.size(), 9u);
  EXPECT_EQ(s.scrape_timeout_ms, 15000);
  EXPECT_EQ(s.scrape_max_redirects, 5);
  EXPECT_EQ(s.preview_timeout_ms, 8000);
  EXPECT_EQ(s.preview_max_redirects, 3);
  // The product is 16777216 bytes; the unsigned suffix keeps the comparison between unsigned
  // values.
  EXPECT_EQ(s.max_body_bytes, 16u * 1024 * 1024);
  EXPECT_TRUE(s.block_private_addresses);
  EXPECT_TRUE(s.extra_ca_file.empty());
}

// The values given here differ from the defaults checked above, so a key that was accepted but
// never stored would fail its own line below. A new settings key needs a pair here: one entry in
// the JSON and one expectation.
TEST(ApplySettingsJson, EveryKey) {
  ScrapeSettings s;
  const Json json = Json::parse(R"({
    "blueskyApi": "http://127.0.0.1:1234/",
    "blueskyWeb": "http://127.0.0.1:1234",
    "pinterestWeb": "https://localhost:99",
    "googleNews": "http://127.0.0.1:5",
    "siteIcons": "http://127.0.0.1:6",
    "previewSkipMarkers": ["example.org", "t.co/"],
    "scrapeTimeoutMs": 2000,
    "scrapeMaxRedirects": 0,
    "previewTimeoutMs": 1000,
    "previewMaxRedirects": 1,
    "previewPauseMs": 0,
    "previewCacheMaxEntries": 10,
    "maxBodyBytes": 1048576,
    "maxImageBytes": 2048,
    "blockPrivateAddresses": false,
    "extraCaFile": "/tmp/ca.pem"
  })");
  const Status status = apply_settings_json(json, s);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(s.bluesky_api, "http://127.0.0.1:1234");  // trailing slash removed
  EXPECT_EQ(s.bluesky_web, "http://127.0.0.1:1234");
  EXPECT_EQ(s.pinterest_web, "https://localhost:99");
  EXPECT_EQ(s.google_news, "http://127.0.0.1:5");
  EXPECT_EQ(s.site_icons, "http://127.0.0.1:6");
  EXPECT_EQ(s.preview_skip_markers, (std::vector<std::string>{"example.org", "t.co/"}));
  EXPECT_EQ(s.scrape_timeout_ms, 2000);
  // Zero is a legal redirect limit, unlike a timeout, where ErrorsNameTheKey expects zero to be
  // refused.
  EXPECT_EQ(s.scrape_max_redirects, 0);
  EXPECT_EQ(s.preview_timeout_ms, 1000);
  EXPECT_EQ(s.preview_max_redirects, 1);
  EXPECT_EQ(s.preview_pause_ms, 0);
  EXPECT_EQ(s.preview_cache_max_entries, 10u);
  EXPECT_EQ(s.max_body_bytes, 1048576u);
  EXPECT_EQ(s.max_image_bytes, 2048u);
  EXPECT_FALSE(s.block_private_addresses);
  EXPECT_EQ(s.extra_ca_file, "/tmp/ca.pem");
}

// Two kinds of value meet here. The two web keys take addresses with a scheme, while the host and
// domain keys take bare names. The defaults are read before the JSON is applied, because the same
// object is overwritten afterwards.
TEST(ApplySettingsJson, FacebookKeys) {
  ScrapeSettings s;
  EXPECT_EQ(s.facebook_basic_web, "https://mbasic.facebook.com");
  EXPECT_EQ(s.facebook_web, "https://www.facebook.com");
  EXPECT_EQ(s.facebook_redirector_host, "l.facebook.com");
  EXPECT_EQ(s.facebook_cdn_domain, "fbcdn.net");
  EXPECT_EQ(s.facebook_sandbox_domain, "fbsbx.com");
  EXPECT_EQ(s.facebook_lookaside_host, "lookaside.fbsbx.com");
  EXPECT_EQ(s.facebook_static_host, "static.xx.fbcdn.net");
  const Status status = apply_settings_json(Json::parse(R"({
    "facebookBasicWeb": "http://127.0.0.1:1/",
    "facebookWeb": "http://localhost:2",
    "facebookRedirectorHost": "L.Redirect.Test",
    "facebookCdnDomain": "cdn.test",
    "facebookSandboxDomain": "sandbox.test",
    "facebookLookasideHost": "look.sandbox.test",
    "facebookStaticHost": "static.cdn.test"
  })"),
                                            s);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(s.facebook_basic_web, "http://127.0.0.1:1");
  EXPECT_EQ(s.facebook_web, "http://localhost:2");
  // "L.Redirect.Test" comes back in lower case. Host names do not depend on case, so one stored
  // form lets later comparisons be plain string comparisons.
  EXPECT_EQ(s.facebook_redirector_host, "l.redirect.test");
  EXPECT_EQ(s.facebook_cdn_domain, "cdn.test");
  EXPECT_EQ(s.facebook_sandbox_domain, "sandbox.test");
  EXPECT_EQ(s.facebook_lookaside_host, "look.sandbox.test");
  EXPECT_EQ(s.facebook_static_host, "static.cdn.test");
  // One refusal for each way to mix up the two kinds: an address without a scheme, a host with
  // one, a domain with a path, and a number in place of text.
  for (const char* text : {R"({"facebookWeb": "www.facebook.com"})",
                           R"({"facebookRedirectorHost": "https://l.facebook.com"})",
                           R"({"facebookCdnDomain": "a/b"})", R"({"facebookBasicWeb": 1})"}) {
    // A new object for each text keeps one refusal from influencing the next.
    ScrapeSettings t;
    EXPECT_FALSE(apply_settings_json(Json::parse(text), t).ok()) << text;
  }
}

// The app id is text made of digits, not a JSON number, and the wait is a positive whole number of
// milliseconds.
TEST(ApplySettingsJson, InstagramKeys) {
  ScrapeSettings s;
  EXPECT_EQ(s.instagram_web, "https://www.instagram.com");
  EXPECT_EQ(s.instagram_api, "https://i.instagram.com");
  // Pins the length of the default and leaves its digits open, so another id of 15 characters
  // passes.
  EXPECT_EQ(s.instagram_app_id.size(), 15u);
  EXPECT_EQ(s.hidden_view_wait_ms, 25000);
  const Status status = apply_settings_json(Json::parse(R"({
    "instagramWeb": "http://127.0.0.1:1/",
    "instagramApi": "http://127.0.0.1:2",
    "instagramAppId": "123456789012345",
    "hiddenViewWaitMs": 1500
  })"),
                                            s);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(s.instagram_web, "http://127.0.0.1:1");
  EXPECT_EQ(s.instagram_api, "http://127.0.0.1:2");
  EXPECT_EQ(s.instagram_app_id, "123456789012345");
  EXPECT_EQ(s.hidden_view_wait_ms, 1500);
  // The id is refused as a number, with a letter in it and when empty. The wait is refused as text
  // and at zero, and the API address is refused without its scheme.
  for (const char* text :
       {R"({"instagramAppId": 123456789012345})", R"({"instagramAppId": "12a"})",
        R"({"instagramAppId": ""})", R"({"hiddenViewWaitMs": "25000"})",
        R"({"hiddenViewWaitMs": 0})", R"({"instagramApi": "i.instagram.com"})"}) {
    ScrapeSettings t;
    EXPECT_FALSE(apply_settings_json(Json::parse(text), t).ok()) << text;
  }
}

// An object without keys is a success, so each key is optional and a missing one leaves its field
// alone.
TEST(ApplySettingsJson, EmptyObjectKeepsEverything) {
  ScrapeSettings s;
  ASSERT_TRUE(apply_settings_json(Json::object(), s).ok());
  EXPECT_EQ(s.bluesky_api, ScrapeSettings().bluesky_api);
}

// Whoever edits the settings file sees just this message, so it has to say which key is at fault,
// whether the key is unknown, of the wrong type or out of range.
TEST(ApplySettingsJson, ErrorsNameTheKey) {
  // Each row pairs a text with the key its error must name. Numbers are refused, not cut to fit:
  // 3000000000 is above 2147483647, the largest 32-bit int, and the 23-digit body size is past 64
  // bits. A quoted "15000" or "true" is not converted either.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"blueskyAPI": "http://x"})", "blueskyAPI"},  // unknown (case matters)
      {R"({"bluesky_api": "http://x"})", "bluesky_api"},
      {R"({"blueskyApi": 5})", "blueskyApi"},
      {R"({"blueskyApi": "ftp://x"})", "blueskyApi"},
      {R"({"blueskyApi": "bsky.app"})", "blueskyApi"},
      {R"({"previewSkipMarkers": "x"})", "previewSkipMarkers"},
      {R"({"previewSkipMarkers": ["a", 1]})", "previewSkipMarkers"},
      {R"({"previewSkipMarkers": [""]})", "previewSkipMarkers"},
      {R"({"scrapeTimeoutMs": "15000"})", "scrapeTimeoutMs"},
      {R"({"scrapeTimeoutMs": 1.5})", "scrapeTimeoutMs"},
      {R"({"scrapeTimeoutMs": 0})", "scrapeTimeoutMs"},
      {R"({"scrapeTimeoutMs": -1})", "scrapeTimeoutMs"},
      {R"({"scrapeMaxRedirects": 3000000000})", "scrapeMaxRedirects"},
      {R"({"scrapeMaxRedirects": -1})", "scrapeMaxRedirects"},
      {R"({"maxBodyBytes": 99999999999999999999999})", "maxBodyBytes"},
      {R"({"maxBodyBytes": 0})", "maxBodyBytes"},
      {R"({"maxImageBytes": null})", "maxImageBytes"},
      {R"({"blockPrivateAddresses": "true"})", "blockPrivateAddresses"},
      {R"({"blockPrivateAddresses": 1})", "blockPrivateAddresses"},
      {R"({"extraCaFile": false})", "extraCaFile"},
  };
  for (const auto& [text, key] : cases) {
    ScrapeSettings s;
    const Status status = apply_settings_json(Json::parse(text), s);
    // Stops here on an unexpected success, since the next line reads the error text.
    ASSERT_FALSE(status.ok()) << text;
    // The key is searched together with its quotation marks, so a longer name that merely contains
    // it does not count.
    EXPECT_NE(status.error().find(std::string("\"") + key + "\""), std::string::npos)
        << status.error();
  }
}

// These texts are valid JSON, so the refusal has to come from apply_settings_json and not from the
// parser.
TEST(ApplySettingsJson, NotAnObjectIsAnError) {
  for (const char* text : {"[]", "null", "5", "\"x\"", "true"}) {
    ScrapeSettings s;
    EXPECT_FALSE(apply_settings_json(Json::parse(text), s).ok()) << text;
  }
}

// A failed call must leave the target as it was. "blueskyApi" comes before "zzz" both in the text
// and in alphabetical order, so code that stored values while walking the keys would already have
// changed the address when it met the unknown one.
TEST(ApplySettingsJson, AllOrNothing) {
  ScrapeSettings s;
  const Status status =
      apply_settings_json(Json::parse(R"({"blueskyApi": "http://127.0.0.1:1", "zzz": 1})"), s);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(s.bluesky_api, "https://public.api.bsky.app");
}

// Writes the bytes unchanged, as binary mode does no newline translation. The stream is a
// temporary that closes at the end of its statement, so the content is on disk before the path is
// returned to the reader.
std::filesystem::path write(const std::filesystem::path& dir, const std::string& name,
                            const std::string& text) {
  const auto path = dir / name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Failures must come back as a result without a value. None of these files may end the process or
// silently yield defaults.
TEST(ReadSettingsFile, ReadsAndRefuses) {
  rh::test::TempDir dir;
  auto good = read_settings_file(
      write(dir.path(), "good.json", R"({"googleNews": "http://127.0.0.1:9"})").string());
  ASSERT_TRUE(good.ok()) << good.error();
  EXPECT_EQ(good->google_news, "http://127.0.0.1:9");
  // Keys absent from the file keep their defaults.
  EXPECT_EQ(good->bluesky_api, "https://public.api.bsky.app");

  EXPECT_FALSE(read_settings_file((dir.path() / "missing.json").string()).ok());
  EXPECT_FALSE(read_settings_file(write(dir.path(), "bad.json", "{").string()).ok());
  // An empty file is no JSON text at all, so it fails where an empty object would succeed.
  EXPECT_FALSE(read_settings_file(write(dir.path(), "empty.json", "").string()).ok());
  // The byte 0xFF occurs in no valid UTF-8, so this also checks that broken text in a key ends in
  // an error result.
  EXPECT_FALSE(read_settings_file(write(dir.path(), "utf.json", "{\"a\xff\": 1}").string()).ok());
  // 100000 balanced brackets are well-formed JSON, but reading them with one call per level could
  // exhaust the stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(read_settings_file(write(dir.path(), "deep.json", deep).string()).ok());
  // The same depth placed under a known key, so the outermost value is an object and the nesting
  // starts inside it.
  const std::string deep_value =
      R"({"previewSkipMarkers": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_FALSE(read_settings_file(write(dir.path(), "deep2.json", deep_value).string()).ok());
  // An address of 2 * 1024 * 1024 = 2097152 letters. The JSON is well formed and the scheme is
  // accepted elsewhere, so its size is what sets it apart.
  const std::string huge = "{\"blueskyApi\": \"http://" + std::string(2 * 1024 * 1024, 'a') + "\"}";
  EXPECT_FALSE(read_settings_file(write(dir.path(), "huge.json", huge).string()).ok());
  auto unknown =
      read_settings_file(write(dir.path(), "typo.json", R"({"blueskyAPi": "x"})").string());
  ASSERT_FALSE(unknown.ok());
  EXPECT_NE(unknown.error().find("blueskyAPi"), std::string::npos);

  // One file serves the scrapers and the main window's sites: the sites' keys are theirs.
  auto shared = read_settings_file(
      write(dir.path(), "shared.json",
            R"({"googleNews": "http://127.0.0.1:9", "facebookWeb": "https://www.facebook.test",
                "youtubeDomain": "youtube.test", "extraCaFile": "/x/ca.pem"})")
          .string());
  ASSERT_TRUE(shared.ok()) << shared.error();
  EXPECT_EQ(shared->google_news, "http://127.0.0.1:9");
  EXPECT_EQ(shared->extra_ca_file, "/x/ca.pem");
}

// The process-wide settings are read once, so each case runs in a child process.
TEST(ScrapeSettingsDeathTest, ProcessSettingsComeFromTheEnvironment) {
  // In this style googletest starts the test program again for each child and runs this test from
  // its beginning. The child therefore has no settings left over from earlier tests, and it writes
  // its own files before reaching its block.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  rh::test::TempDir dir;
  const auto good = write(dir.path(), "s.json", R"({"blueskyApi": "http://127.0.0.1:7"})");
  // The child reports through its exit code: 0 when the address came from the file and two calls
  // returned the same object, otherwise 1.
  EXPECT_EXIT(
      {
        setenv("RAVLOHUB_SETTINGS", good.c_str(), 1);
        const bool ok = scrape_settings().bluesky_api == "http://127.0.0.1:7" &&
                        &scrape_settings() == &scrape_settings();
        std::_Exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");

  // A file that cannot be used leaves the process running on defaults. The last argument is
  // matched against what the child wrote to standard error, so the key must be named there as
  // well.
  const auto bad = write(dir.path(), "bad.json", R"({"blueskyApi": 1})");
  EXPECT_EXIT(
      {
        setenv("RAVLOHUB_SETTINGS", bad.c_str(), 1);
        const bool ok = scrape_settings().bluesky_api == "https://public.api.bsky.app";
        std::_Exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "blueskyApi");

  // The variable is removed first, because the child inherits the environment of whoever runs the
  // tests.
  EXPECT_EXIT(
      {
        unsetenv("RAVLOHUB_SETTINGS");
        std::_Exit(scrape_settings().scrape_timeout_ms == 15000 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace rh::scrape
