// The networks' sites as settings: read from the scrapers' settings file, each key checked,
// the scrapers' own keys left to them.
#include "config/site_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "config/app_config.h"
#include "support/test_app.h"

namespace rh::config {
namespace {

// The hosts derived from the default sites must equal the defaults written into NetworkHosts. The
// two sets are kept in step by this test: changing a site in one place alone fails it.
TEST(SiteSettings, DefaultsAreTheRealSites) {
  NetworkSites s;
  EXPECT_EQ(s.facebook_web, "https://www.facebook.com");
  EXPECT_EQ(s.instagram_web, "https://www.instagram.com");
  EXPECT_EQ(s.youtube_web, "https://www.youtube.com");
  EXPECT_EQ(s.google_accounts, "https://accounts.google.com");
  NetworkHosts h = network_hosts(s);
  NetworkHosts defaults;
  EXPECT_EQ(h.facebook_www, defaults.facebook_www);
  EXPECT_EQ(h.facebook_mobile, defaults.facebook_mobile);
  EXPECT_EQ(h.instagram_bare, defaults.instagram_bare);
  EXPECT_EQ(h.youtube_mobile, defaults.youtube_mobile);
  EXPECT_EQ(h.google_accounts, defaults.google_accounts);
  EXPECT_EQ(h.sign_in, defaults.sign_in);
}

// Values are normalised on the way in: the trailing slash of facebookWeb is dropped and
// "Facebook.Test" becomes lower case. Keys such as blueskyApi and scrapeTimeoutMs are passed over
// without an error, since one file serves both readers.
TEST(SiteSettings, KeysApplyAndOtherKeysAreTheScrapers) {
  NetworkSites s;
  Json json = {
      {"facebookWeb", "https://www.facebook.test:8443/"},
      {"facebookDomain", "Facebook.Test"},
      {"instagramWeb", "https://www.instagram.test:8443"},
      {"instagramDomain", "instagram.test"},
      {"youtubeWeb", "http://127.0.0.1:9000"},
      {"youtubeDomain", "youtube.test"},
      {"googleAccounts", "https://accounts.google.test"},
      {"signInHosts", {"accounts.youtube.test"}},
      {"interfaceDevServer", "http://localhost:1420"},
      {"extraCaFile", "/tmp/ca.pem"},
      {"blueskyApi", "http://127.0.0.1:1"},
      {"scrapeTimeoutMs", 5},
  };
  ASSERT_TRUE(apply_site_settings(json, s).ok());
  EXPECT_EQ(s.facebook_web, "https://www.facebook.test:8443");
  EXPECT_EQ(s.facebook_domain, "facebook.test");
  EXPECT_EQ(s.youtube_web, "http://127.0.0.1:9000");
  EXPECT_EQ(s.sign_in_hosts, std::vector<std::string>{"accounts.youtube.test"});
  EXPECT_EQ(s.extra_ca_file, "/tmp/ca.pem");
}

TEST(SiteSettings, BadValuesAreRefusedWholeAndNamed) {
  // A web address may hold a scheme, a host and a port, and nothing more: a path, a user, a query,
  // port 99999 or a colon without a port is refused. Sign-in hosts must come as a list, and one
  // bad entry condemns the whole list.
  struct Case {
    Json json;
    const char* key;
  } cases[] = {
      {{{"facebookWeb", "ftp://www.facebook.test"}}, "facebookWeb"},
      {{{"facebookWeb", "https://www.facebook.test/path"}}, "facebookWeb"},
      {{{"facebookWeb", "https://user@www.facebook.test"}}, "facebookWeb"},
      {{{"facebookWeb", "https://www.facebook.test?x=1"}}, "facebookWeb"},
      {{{"facebookWeb", "https://www.facebook.test:99999"}}, "facebookWeb"},
      {{{"facebookWeb", "https://www.facebook.test:"}}, "facebookWeb"},
      {{{"facebookWeb", "https:"}}, "facebookWeb"},
      {{{"facebookWeb", "https://"}}, "facebookWeb"},
      {{{"instagramWeb", 5}}, "instagramWeb"},
      {{{"youtubeDomain", "youtube.test/"}}, "youtubeDomain"},
      {{{"youtubeDomain", "you tube.test"}}, "youtubeDomain"},
      {{{"facebookDomain", ""}}, "facebookDomain"},
      {{{"signInHosts", "accounts.youtube.com"}}, "signInHosts"},
      {{{"signInHosts", {"ok.test", "bad\"host"}}}, "signInHosts"},
      {{{"extraCaFile", false}}, "extraCaFile"},
  };
  for (const Case& c : cases) {
    NetworkSites s;
    Json json = c.json;
    // Puts a valid facebookDomain beside the bad key, unless the case brings its own. Without it,
    // the check that nothing was applied would have nothing to catch.
    json["facebookDomain"] = json.value("facebookDomain", Json("kept.test"));
    Status st = apply_site_settings(json, s);
    ASSERT_FALSE(st.ok()) << c.json.dump();
    // The key is searched for with its quotes, so the message has to name the key itself.
    EXPECT_NE(st.error().find(std::string("\"") + c.key + "\""), std::string::npos) << st.error();
    EXPECT_EQ(s.facebook_domain, "facebook.com") << "nothing applies when one key is bad";
  }
  NetworkSites s;
  // The top level must be an object; even an empty array is refused.
  EXPECT_FALSE(apply_site_settings(Json::array(), s).ok());
}

TEST(SiteSettings, FromTheFileTheEnvironmentNames) {
  test::TempDir dir;
  const auto path = dir.path() / "settings.json";
  // The unnamed stream closes at the end of the statement, so the text is on disk before the
  // settings are read.
  std::ofstream(path) << R"({"instagramWeb": "https://www.instagram.test:8443",
                           "instagramDomain": "instagram.test", "previewPauseMs": 0})";
  setenv("RAVLOHUB_SETTINGS", path.c_str(), 1);
  NetworkSites s = site_settings_from_environment();
  auto ctx = create_app_context();
  // Unset before the first ASSERT, which could leave the test early and let the variable leak into
  // later tests.
  unsetenv("RAVLOHUB_SETTINGS");
  EXPECT_EQ(s.instagram_web, "https://www.instagram.test:8443");
  ASSERT_TRUE(ctx.ok());
  EXPECT_EQ(ctx->hosts.instagram_www, "www.instagram.test");
  EXPECT_EQ(ctx->hosts.instagram_bare, "instagram.test");

  std::ofstream(path, std::ios::trunc) << "{not json";
  // Broken JSON and a missing file both come back as errors from the direct reader.
  EXPECT_FALSE(read_site_settings(path.string()).ok());
  EXPECT_FALSE(read_site_settings((dir.path() / "missing.json").string()).ok());
}

}  // namespace
}  // namespace rh::config
