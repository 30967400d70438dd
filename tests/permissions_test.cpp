// Which pages of which windows may call which commands: the permission sets of the built-in
// configuration, the link opener's scope, the system's own commands, and the same rules as
// the running shell applies them to bridge calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "config/permissions.h"
#include "plugins/ad-slots/src/permissions.h"
#include "shell/shell.h"
#include "support/test_app.h"

namespace rh::config {
namespace {

constexpr const char* kLocal = "rhapp://localhost/index.html";
constexpr const char* kInstagram = "https://www.instagram.com/x/";
constexpr const char* kFacebook = "https://www.facebook.com/";

const AppContext& context() {
  static const AppContext ctx = [] {
    Result<AppContext> built = create_app_context();
    if (!built) {
      ADD_FAILURE() << built.error();
      std::abort();
    }
    return std::move(built.value());
  }();
  return ctx;
}

Status plugin_call(const std::string& window, const std::string& url, const std::string& command,
                   const Json& args = Json::object()) {
  return check_plugin_call(context(), command, {window, url, shell::Shell::is_local_url(url)},
                           args);
}

std::string acl(const std::string& command) {
  return "Command " + command + " not allowed by ACL";
}

std::string ad_command(std::string_view name) {
  return "plugin:ad-slots|" + std::string(name);
}

std::vector<const Capability*> granting(const std::string& command) {
  std::vector<const Capability*> out;
  for (const Capability& c : context().capabilities)
    if (std::find(c.commands.begin(), c.commands.end(), command) != c.commands.end())
      out.push_back(&c);
  return out;
}

// ---- Globs -----------------------------------------------------------------------------

TEST(GlobMatch, StarMatchesAnyRunAndAllElseMatchesItself) {
  const std::string many_x(2000, 'x');
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "Main", false},
      {"main", "mai", false},
      {"main", "", false},
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"*", "anything at all", true},
      {"**", "x", true},
      {"scrape_instagram_*", "scrape_instagram_", true},
      {"scrape_instagram_*", "scrape_instagram_12", true},
      {"scrape_instagram_*", "scrape_instagram", false},
      {"scrape_instagram_*", "xscrape_instagram_1", false},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "acb", false},
      {"a*b*c", "abcd", false},
      {"*a", "ba", true},
      {"*a", "ab", false},
      {"*aab", "aaab", true},  // needs the star to give back what it took
      {"a*ab", "aab", true},
      {"*x*y*z", many_x.c_str(), false},
      {"https://*", "https://", true},
      {"https://*", "http://example.com", false},
      {"mailto:*", "mailto:a@example.com", true},
      {"[a]", "a", false},  // no character classes
      {"?", "a", false},    // no single-character wildcard
  };
  for (const Case& c : cases)
    EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " vs " << c.text;
}

// ---- Addresses -------------------------------------------------------------------------

TEST(UrlParts, SchemeAndHostAreLowerCasedWithoutUserinfoOrPort) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* host;
  } cases[] = {
      {"https://WWW.Instagram.COM/x", "https", "www.instagram.com"},
      {"HTTPS://www.instagram.com:443/x", "https", "www.instagram.com"},
      {"https://user:pw@www.facebook.com/", "https", "www.facebook.com"},
      {"https://www.facebook.com?x=1", "https", "www.facebook.com"},
      {"rhapp://localhost/index.html", "rhapp", "localhost"},
      // A backslash ends an http(s) authority, as it does in the browser.
      {"https://evil.example\\@www.facebook.com/", "https", "evil.example"},
      {"https://www.facebook.com\\@evil.example/", "https", "www.facebook.com"},
      {"https://evil.example\\.www.facebook.com/", "https", "evil.example"},
      {"https://www.facebook.com@evil.example/", "https", "evil.example"},
      {"https://www.facebook.com:443@evil.example/", "https", "evil.example"},
      {"https://evil.example#@www.facebook.com/", "https", "evil.example"},
      {"https://evil.example?@www.facebook.com/", "https", "evil.example"},
      {"https://[::1]:8443/x", "https", "[::1]"},
      {"mailto:a@example.com", "mailto", ""},
      {"index.html", "", ""},
      {"1https://example.com/", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(url_scheme(c.url), c.scheme) << c.url;
    EXPECT_EQ(url_host(c.url), c.host) << c.url;
  }
}

TEST(UrlParts, PortAndPathAsWritten) {
  struct Case {
    const char* url;
    const char* port;
    const char* path;
  } cases[] = {
      {"https://www.facebook.test:8443/feed?x=1#y", "8443", "/feed"},
      {"https://www.facebook.com", "", "/"},
      {"https://[::1]:8443/x", "8443", "/x"},
      {"https://a.example\\b/c", "", "\\b/c"},
      {"rhapp://localhost/index.html?mode=filter", "", "/index.html"},
  };
  for (const Case& c : cases) {
    UrlParts parts = split_url(c.url);
    EXPECT_EQ(parts.port, c.port) << c.url;
    EXPECT_EQ(parts.path, c.path) << c.url;
  }
}

TEST(OpenerScope, AllowsMailTelHttpAndHttpsOnly) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://example.com/a?b#c", true},  {"http://example.com/", true},
      {"mailto:someone@example.com", true}, {"tel:+4219000000", true},
      {"file:///etc/passwd", false},        {"javascript:alert(1)", false},
      {"ftp://example.com/", false},        {"rhapp://localhost/index.html", false},
      {" https://example.com/", false},     {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(opener_allows(opener_scope(), c.url), c.allowed) << c.url;
  EXPECT_FALSE(opener_allows({{"https://*"}, {"https://bad.example/*"}}, "https://bad.example/x"));
  EXPECT_TRUE(opener_allows({{"https://*"}, {"https://bad.example/*"}}, "https://ok.example/x"));
}

// ---- Shell and plugin commands ---------------------------------------------------------

struct CallCase {
  const char* name;
  const char* window;
  const char* url;
  const char* command;
  Json args;
  bool allowed;
};

void PrintTo(const CallCase& c, std::ostream* os) {
  *os << c.command << " in " << c.window << " at " << c.url;
}

class PluginAccess : public ::testing::TestWithParam<CallCase> {};

TEST_P(PluginAccess, FollowsWindowOriginAndCommand) {
  const CallCase& c = GetParam();
  Status s = plugin_call(c.window, c.url, c.command, c.args);
  if (c.allowed) {
    EXPECT_TRUE(s.ok()) << s.error();
  } else {
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), acl(c.command));
  }
}

std::string call_case_name(const ::testing::TestParamInfo<CallCase>& info) {
  return info.param.name;
}

const Json kHttpsUrl{{"url", "https://example.com/"}};

INSTANTIATE_TEST_SUITE_P(
    MainWindow, PluginAccess,
    ::testing::Values(
        CallCase{"DeepLinkCurrent", "main", kLocal, "plugin:deep-link|get_current", {}, true},
        CallCase{"OpenHttpsUrl", "main", kLocal, "plugin:opener|open_url", kHttpsUrl, true},
        CallCase{"AppVersion", "main", kLocal, "plugin:app|version", {}, true},
        CallCase{"WindowSetTitle", "main", kLocal, "plugin:window|set_title", {}, true},
        CallCase{"LoginWindowDeepLink",
                 "login_window",
                 kLocal,
                 "plugin:deep-link|get_current",
                 {},
                 true},
        CallCase{
            "RemotePageDeepLink", "main", kFacebook, "plugin:deep-link|get_current", {}, false},
        CallCase{"RemotePageAppVersion", "main", kInstagram, "plugin:app|version", {}, false},
        CallCase{"RemotePageEmit", "main", kFacebook, "plugin:event|emit", {}, false},
        CallCase{"OtherLocalOrigin",
                 "main",
                 "rhapp://localhost:8080/index.html",
                 "plugin:deep-link|get_current",
                 {},
                 false}),
    call_case_name);

INSTANTIATE_TEST_SUITE_P(
    ScrapingWindows, PluginAccess,
    ::testing::Values(
        CallCase{"InstagramEmit", "scrape_instagram_0", kInstagram, "plugin:event|emit", {}, true},
        CallCase{"InstagramBareDomainEmit",
                 "scrape_instagram_7",
                 "https://instagram.com/p/1",
                 "plugin:event|emit",
                 {},
                 true},
        CallCase{
            "InstagramListen", "scrape_instagram_0", kInstagram, "plugin:event|listen", {}, true},
        CallCase{"InstagramOpener", "scrape_instagram_0", kInstagram, "plugin:opener|open_url",
                 kHttpsUrl, false},
        CallCase{"InstagramDeepLink",
                 "scrape_instagram_0",
                 kInstagram,
                 "plugin:deep-link|get_current",
                 {},
                 false},
        CallCase{"InstagramWindowCreate",
                 "scrape_instagram_0",
                 kInstagram,
                 "plugin:window|create",
                 {},
                 false},
        CallCase{"EmptySuffixMatchesGlob",
                 "scrape_instagram_",
                 kInstagram,
                 "plugin:event|emit",
                 {},
                 true},
        CallCase{"NoUnderscoreMissesGlob",
                 "scrape_instagram",
                 kInstagram,
                 "plugin:event|emit",
                 {},
                 false},
        CallCase{"FacebookWindow",
                 "scrape_facebook_0",
                 "https://m.facebook.com/a",
                 "plugin:event|emit",
                 {},
                 true},
        CallCase{"YoutubeWindow",
                 "scrape_youtube_3",
                 "https://www.youtube.com/@c",
                 "plugin:event|emit",
                 {},
                 true}),
    call_case_name);

INSTANTIATE_TEST_SUITE_P(
    OnlyMainMatchesMain, PluginAccess,
    ::testing::Values(
        CallCase{"Suffixed", "main2", kLocal, "plugin:deep-link|get_current", {}, false},
        CallCase{"Prefixed", "xmain", kLocal, "plugin:deep-link|get_current", {}, false},
        CallCase{"Capitalised", "Main", kLocal, "plugin:deep-link|get_current", {}, false},
        CallCase{"TrailingBlank", "main ", kLocal, "plugin:deep-link|get_current", {}, false},
        CallCase{"Empty", "", kLocal, "plugin:deep-link|get_current", {}, false}),
    call_case_name);

TEST(OpenerUrl, OutsideTheScopeIsRefusedByTheScopeNotTheTable) {
  for (const char* url :
       {"https://example.com/", "http://example.com/", "mailto:a@example.com", "tel:+4219000000"})
    EXPECT_TRUE(plugin_call("main", kLocal, "plugin:opener|open_url", {{"url", url}}).ok()) << url;
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share"}) {
    Status s = plugin_call("main", kLocal, "plugin:opener|open_url", {{"url", url}});
    ASSERT_FALSE(s.ok()) << url;
    EXPECT_NE(s.error(), acl("plugin:opener|open_url"));
    EXPECT_NE(s.error().find(url), std::string::npos) << s.error();
  }
}

// A scraping window showing a page outside its origins may call nothing at all.
TEST(ScrapingWindow, OnAForeignOrPlainHttpPageMayCallNothing) {
  std::set<std::string> every_granted;
  for (const Capability& c : context().capabilities)
    every_granted.insert(c.commands.begin(), c.commands.end());
  ASSERT_FALSE(every_granted.empty());
  for (const char* url :
       {"https://example.com/", "http://www.instagram.com/x/", "http://instagram.com/",
        "https://www.instagram.com.evil.example/", "https://evil.example/www.instagram.com/",
        "wss://www.instagram.com/", "https://instagram.co/"}) {
    for (const std::string& command : every_granted) {
      Status s = plugin_call("scrape_instagram_0", url, command, kHttpsUrl);
      ASSERT_FALSE(s.ok()) << command << " from " << url;
      EXPECT_EQ(s.error(), acl(command));
    }
  }
}

TEST(NeverGranted, RefusedForEveryWindowAndOrigin) {
  const char* commands[] = {
      "plugin:window|close",         "plugin:window|set_size",  "plugin:window|destroy",
      "plugin:app|app_hide",         "plugin:app|app_show",     "plugin:app|exit",
      "plugin:app|set_app_theme",    "plugin:shell|execute",    "plugin:shell|open",
      "plugin:process|exit",         "plugin:opener|open_path", "plugin:deep-link|register",
      "plugin:deep-link|unregister", "plugin:store|set",        "plugin:ad-slots|ad_unknown",
      "plugin:event|emit "};
  const char* windows[] = {
      "main", "login_window", "scrape_instagram_0", "scrape_facebook_0", "scrape_youtube_0",
      "other"};
  const char* urls[] = {kLocal, kInstagram, kFacebook, "https://www.youtube.com/"};
  for (const char* command : commands) {
    EXPECT_TRUE(granting(command).empty()) << command;
    for (const char* window : windows)
      for (const char* url : urls) {
        Status s = plugin_call(window, url, command);
        ASSERT_FALSE(s.ok()) << command << " in " << window << " at " << url;
        EXPECT_EQ(s.error(), acl(command));
      }
  }
}

// ---- The ad slots commands -------------------------------------------------------------

TEST(AdSlotsGrants, EachCommandHasOneEntryForMainAndLoginWindowLocalPagesOnly) {
  for (std::string_view name : ad_slots::kCommandNames) {
    const std::string command = ad_command(name);
    SCOPED_TRACE(command);
    auto caps = granting(command);
    ASSERT_EQ(caps.size(), 1u);
    const Capability& cap = *caps.front();
    EXPECT_EQ(cap.windows, (std::vector<std::string>{"main", "login_window"}));
    EXPECT_TRUE(cap.local);
    EXPECT_TRUE(cap.remote.empty());
    EXPECT_EQ(std::count(cap.commands.begin(), cap.commands.end(), command), 1);

    for (const char* window : {"main", "login_window"})
      EXPECT_TRUE(plugin_call(window, kLocal, command).ok()) << window;
    const std::pair<const char*, const char*> refused[] = {
        {"main", kFacebook},
        {"main", "https://www.youtube.com/"},
        {"login_window", "https://accounts.google.com/"},
        {"scrape_instagram_0", kLocal},
        {"scrape_instagram_0", kInstagram},
        {"scrape_facebook_0", kFacebook},
        {"main_window", kLocal},
        {"login_window2", kLocal},
    };
    for (const auto& [window, url] : refused) {
      Status s = plugin_call(window, url, command);
      ASSERT_FALSE(s.ok()) << window << " at " << url;
      EXPECT_EQ(s.error(), acl(command));
    }
  }
}

TEST(AdSlotsManifest, EighteenPermissionsAndTheDefaultSetInOrder) {
  const PermissionManifest m = ad_slots::permission_manifest();
  ASSERT_EQ(m.permissions.size(), 18u);
  std::set<std::string> ids;
  for (const PermissionEntry& e : m.permissions) ids.insert(e.id);
  EXPECT_EQ(ids.size(), 18u);

  auto find = [&](const std::string& id) -> const PermissionEntry* {
    for (const PermissionEntry& e : m.permissions)
      if (e.id == id) return &e;
    return nullptr;
  };
  const struct {
    const char* command;
    const char* suffix;
  } names[] = {
      {"ad_configure", "ad-configure"},
      {"ad_subscribe", "ad-subscribe"},
      {"ad_register_slot", "ad-register-slot"},
      {"ad_update_slot_position", "ad-update-slot-position"},
      {"ad_set_slot_visible", "ad-set-slot-visible"},
      {"ad_dismiss_slot", "ad-dismiss-slot"},
      {"ad_dismiss_all", "ad-dismiss-all"},
      {"ad_show_consent_form", "ad-show-consent-form"},
      {"ad_set_ads_hidden", "ad-set-ads-hidden"},
  };
  ASSERT_EQ(std::size(names), ad_slots::kCommandNames.size());
  std::vector<std::string> expected_default;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(ad_slots::kCommandNames[i], names[i].command);
    const PermissionEntry* allow = find(std::string("allow-") + names[i].suffix);
    const PermissionEntry* deny = find(std::string("deny-") + names[i].suffix);
    ASSERT_TRUE(allow && deny) << names[i].command;
    EXPECT_EQ(allow->allow, std::vector<std::string>{names[i].command});
    EXPECT_TRUE(allow->deny.empty());
    EXPECT_TRUE(deny->allow.empty());
    EXPECT_EQ(deny->deny, std::vector<std::string>{names[i].command});
    expected_default.push_back(std::string("allow-") + names[i].suffix);
  }
  ASSERT_EQ(m.sets.size(), 1u);
  ASSERT_EQ(m.sets.count("default"), 1u);
  EXPECT_EQ(m.sets.at("default"), expected_default);

  // The configuration carries the same manifest under the plugin's name.
  auto it = context().plugin_manifests.find("ad-slots");
  ASSERT_NE(it, context().plugin_manifests.end());
  ASSERT_EQ(it->second.permissions.size(), m.permissions.size());
  for (std::size_t i = 0; i < m.permissions.size(); ++i)
    EXPECT_EQ(it->second.permissions[i].id, m.permissions[i].id);
  EXPECT_EQ(it->second.sets, m.sets);
}

// ---- The system's own commands ---------------------------------------------------------

TEST(AppCommands, ServeLocalMainAndTheSignInCommandOnNetworkHttpsPages) {
  struct Case {
    const char* window;
    const char* url;
    const char* command;
    bool allowed;
  } cases[] = {
      {"main", kLocal, "rh_kv_get", true},
      {"main", kLocal, "otvor_prihlasenie", true},
      {"main", kLocal, "rh_anything", true},
      {"main", kFacebook, "rh_kv_get", false},
      {"main", kInstagram, "rh_scrape_profile", false},
      {"main", kFacebook, "otvor_prihlasenie", true},
      {"main", "https://facebook.com/login", "otvor_prihlasenie", true},
      {"main", "https://m.facebook.com/", "otvor_prihlasenie", true},
      {"main", kInstagram, "otvor_prihlasenie", true},
      {"main", "https://instagram.com/", "otvor_prihlasenie", true},
      {"main", "https://www.youtube.com/", "otvor_prihlasenie", true},
      {"main", "https://youtube.com/", "otvor_prihlasenie", true},
      {"main", "https://m.youtube.com/", "otvor_prihlasenie", true},
      {"main", "https://accounts.google.com/signin", "otvor_prihlasenie", true},
      {"main", "http://www.facebook.com/", "otvor_prihlasenie", false},
      {"main", "https://www.facebook.com.evil.example/", "otvor_prihlasenie", false},
      // Lookalikes of the networks' hosts.
      {"main", "https://www.facebook.com./", "otvor_prihlasenie", false},
      {"main", "https://wwwfacebook.com/", "otvor_prihlasenie", false},
      {"main", "https://www-facebook.com/", "otvor_prihlasenie", false},
      {"main", "https://evilfacebook.com/", "otvor_prihlasenie", false},
      {"main", "https://facebook.com.evil.example/", "otvor_prihlasenie", false},
      {"main", "https://www.faceb00k.com/", "otvor_prihlasenie", false},
      {"main", "https://www.xn--facebok-y0a.com/", "otvor_prihlasenie", false},
      {"main", "https://www.faceb%6fok.com/", "otvor_prihlasenie", false},
      {"main", "https://instagram.com.evil.example/", "otvor_prihlasenie", false},
      {"main", "https://www.youtube.com.evil.example/watch", "otvor_prihlasenie", false},
      {"main", "https://accounts.google.com.evil.example/", "otvor_prihlasenie", false},
      {"main", "https://www.facebook.com@evil.example/", "otvor_prihlasenie", false},
      {"main", "https://www.facebook.com:443@evil.example/", "otvor_prihlasenie", false},
      {"main", "https://WWW.FACEBOOK.COM/", "otvor_prihlasenie", true},
      {"main", "https://www.facebook.com:443/", "otvor_prihlasenie", true},
      // Backslash forms: the browser reads the host up to the backslash.
      {"main", "https://evil.example\\@www.facebook.com/", "otvor_prihlasenie", false},
      {"main", "https://evil.example\\www.facebook.com/", "otvor_prihlasenie", false},
      {"main", "https://evil.example\\.www.facebook.com/", "otvor_prihlasenie", false},
      {"main", "https:\\\\www.facebook.com\\", "otvor_prihlasenie", false},
      {"main", "https://www.facebook.com\\@evil.example/", "otvor_prihlasenie", true},
      {"main", "https://evil.example/\\@www.facebook.com", "otvor_prihlasenie", false},
      {"main", "https://example.com/", "otvor_prihlasenie", false},
      {"main", "https://mail.google.com/", "otvor_prihlasenie", false},
      {"login_window", kLocal, "rh_kv_get", false},
      {"login_window", kFacebook, "otvor_prihlasenie", false},
      {"scrape_instagram_0", kLocal, "rh_kv_get", false},
      {"scrape_instagram_0", kInstagram, "otvor_prihlasenie", false},
      {"scrape_instagram_0", kInstagram, "rh_post_received", false},
      {"other", kLocal, "rh_kv_get", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " in " + c.window + " at " + c.url);
    Status s = check_app_command(context(), c.command,
                                 {c.window, c.url, shell::Shell::is_local_url(c.url)});
    if (c.allowed) {
      EXPECT_TRUE(s.ok()) << s.error();
    } else {
      ASSERT_FALSE(s.ok());
      EXPECT_EQ(s.error(), acl(c.command));
    }
  }
}

// The shell resolves the sets once per calling document: for every window, address, command
// and arguments that gives exactly the answers of the checks made call by call.
TEST(ResolvedPermissions, AnswerEveryCallAsTheCheckOfEachCall) {
  const char* windows[] = {"main",
                           "login_window",
                           "scrape_instagram_0",
                           "scrape_facebook_3",
                           "scrape_youtube_",
                           "main2",
                           "Main",
                           "other",
                           ""};
  const char* urls[] = {kLocal,
                        "rhapp://localhost/?mode=filter",
                        "rhapp://localhost:8080/index.html",
                        kFacebook,
                        "https://WWW.FACEBOOK.COM/",
                        "https://m.facebook.com/a",
                        "https://facebook.com:443/",
                        kInstagram,
                        "https://instagram.com/p/1",
                        "https://www.youtube.com/@c",
                        "https://accounts.google.com/ServiceLogin",
                        "https://accounts.youtube.com/",
                        "http://www.facebook.com/",
                        "https://example.com/",
                        "https://evil.example\\@www.facebook.com/",
                        "https://www.facebook.com\\@evil.example/",
                        "about:blank",
                        ""};
  std::set<std::string> commands = {
      "plugin:event|nope", "plugin:nope",       "plugin:",         "rh_kv_get",
      "otvor_prihlasenie", "rh_scrape_profile", "no_such_command", ""};
  for (const Capability& c : context().capabilities)
    commands.insert(c.commands.begin(), c.commands.end());
  const Json arguments[] = {
      Json::object(),   Json{{"url", "https://example.com/"}}, Json{{"url", "file:///etc/passwd"}},
      Json{{"url", 5}}, Json::array({"https://example.com/"}), Json()};
  auto same = [](const Status& a, const Status& b) {
    return a.ok() == b.ok() && (a.ok() || a.error() == b.error());
  };
  std::size_t checked = 0;
  for (const char* window : windows) {
    for (const char* url : urls) {
      const CallOrigin origin{window, url, shell::Shell::is_local_url(url)};
      const ResolvedPermissions resolved(context(), origin);
      EXPECT_EQ(resolved.local(), origin.local);
      for (const std::string& command : commands) {
        SCOPED_TRACE(command + " in " + window + " at " + url);
        EXPECT_TRUE(same(resolved.check_app_command(command),
                         check_app_command(context(), command, origin)));
        for (const Json& args : arguments) {
          EXPECT_TRUE(same(resolved.check_plugin_call(command, args),
                           check_plugin_call(context(), command, origin, args)))
              << to_json_text(args);
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 1000u);
}

// ---- What loads in the main window, and where the page scripts run -------------------

TEST(MainWindowNavigation, OnlyTheAppsPagesAndTheNetworksHttpsHostsLoad) {
  struct Case {
    const char* url;
    bool loads;
    bool network_page;  // where the login page scripts may run
  } cases[] = {
      {kLocal, true, false},
      {"rhapp://localhost/?mode=filter", true, false},
      {kFacebook, true, true},
      {"https://facebook.com/login", true, true},
      {"https://m.facebook.com/", true, true},
      {kInstagram, true, true},
      {"https://instagram.com/", true, true},
      {"https://www.youtube.com/feed/subscriptions", true, true},
      {"https://youtube.com/", true, true},
      {"https://m.youtube.com/", true, true},
      {"https://accounts.google.com/ServiceLogin?service=youtube", true, false},
      {"https://accounts.youtube.com/accounts/SetSID", true, false},
      {"https://consent.youtube.com/m", true, false},
      {"http://www.facebook.com/", false, false},
      {"https://example.com/", false, false},
      {"https://www.facebook.com.evil.example/", false, false},
      {"https://evil.example\\@www.facebook.com/", false, false},
      {"https://www.facebook.com./", false, false},
      {"https://mail.google.com/", false, false},
      {"file:///etc/passwd", false, false},
      {"about:blank", false, false},
      {"data:text/html,hi", false, false},
      {"javascript:alert(1)", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(main_window_may_load(context(), c.url, shell::Shell::is_local_url(c.url)), c.loads)
        << c.url;
    EXPECT_EQ(is_network_page(context(), c.url), c.network_page) << c.url;
  }
}

TEST(MainWindowNavigation, HostsComeFromTheSites) {
  NetworkSites sites;
  sites.facebook_web = "https://www.facebook.test:8443";
  sites.facebook_domain = "facebook.test";
  sites.google_accounts = "https://accounts.google.test:8443";
  sites.sign_in_hosts = {};
  NetworkHosts h = network_hosts(sites);
  EXPECT_EQ(h.facebook_www, "www.facebook.test");
  EXPECT_EQ(h.facebook_bare, "facebook.test");
  EXPECT_EQ(h.facebook_mobile, "m.facebook.test");
  EXPECT_EQ(h.google_accounts, "accounts.google.test");
  AppContext ctx;
  ctx.hosts = h;
  EXPECT_TRUE(is_network_page(ctx, "https://www.facebook.test:8443/"));
  EXPECT_FALSE(is_network_page(ctx, kFacebook));
  EXPECT_FALSE(main_window_may_load(ctx, "https://accounts.youtube.com/", false));
}

TEST(ScraperWindows, InstagramSiteKeepsItsConfiguredScheme) {
  for (const char* web : {"https://www.instagram.test:8443", "http://127.0.0.1:9"}) {
    NetworkSites sites;
    sites.instagram_web = web;
    const NetworkHosts h = network_hosts(sites);
    bool found = false;
    for (const Capability& c : permission_sets(h, {}))
      for (const RemotePattern& r : c.remote)
        if (c.id == "scraper" && r.host == h.instagram_www)
          found = r.scheme == url_scheme(web) && r.path_glob == "/*";
    EXPECT_TRUE(found) << web;
  }
}

// ---- The same rules on the running shell's bridge --------------------------------------

class Bridge : public ::testing::Test {
 protected:
  // Calls come only from windows that are there: a hidden scraping window like the one
  // the Instagram scraper opens.
  Bridge() { EXPECT_TRUE(app.open_window("scrape_instagram_0", kInstagram).ok()); }
  test::TestApp app;
};

TEST_F(Bridge, RemotePageInMainIsRefusedTheStore) {
  Result<Json> r = app.call_as("main", kFacebook, "rh_kv_get", {{"key", "k"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Command rh_kv_get not allowed by ACL");
}

TEST_F(Bridge, NetworkPageInMainReachesTheSignInCommand) {
  Result<Json> r = app.call_as("main", kFacebook, "otvor_prihlasenie", {{"network", "facebook"}});
  if (!r.ok()) {
    EXPECT_NE(r.error(), "Command otvor_prihlasenie not allowed by ACL");
  }
}

TEST_F(Bridge, PagesEmitOnlyTheEventsTheirWindowMay) {
  struct Case {
    const char* window;
    const char* url;
    const char* event;
    const char* target;  // null: "emit", else "emit_to" with this target label
    bool allowed;
  } cases[] = {
      {"scrape_instagram_0", kInstagram, "rh-ig-result", nullptr, true},
      {"scrape_instagram_0", kInstagram, "rh-ig-result", "scrape_instagram_0", true},
      {"scrape_instagram_0", kInstagram, "rh-ig-result", "main", false},
      {"scrape_instagram_0", kInstagram, "rh-other", nullptr, false},
      {"scrape_instagram_0", kInstagram, "rh-scraped-posts", nullptr, false},
      {"scrape_instagram_0", kInstagram, "deep-link://new-url", nullptr, false},
      {"scrape_instagram_0", "https://example.com/", "rh-ig-result", nullptr, false},
      {"main", kLocal, "rh-scraped-posts", nullptr, false},
      {"main", kLocal, "rh-scraped-posts", "main", false},
      {"main", kLocal, "deep-link://new-url", nullptr, false},
      {"main", kLocal, "deep-link://anything", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.event) + " from " + c.window + " at " + c.url + " to " +
                 (c.target ? c.target : "all"));
    struct Heard {
      std::mutex mu;
      std::vector<std::pair<std::string, Json>> events;
    };
    auto heard = std::make_shared<Heard>();
    shell::ListenerId id =
        app.shell().listen(c.event, [heard](const Json& payload, const std::string& from) {
          std::lock_guard lock(heard->mu);
          heard->events.emplace_back(from, payload);
        });
    Json args{{"event", c.event}, {"payload", {{"n", 1}}}};
    if (c.target) args["target"] = c.target;
    Result<Json> r =
        app.call_as(c.window, c.url, c.target ? "plugin:event|emit_to" : "plugin:event|emit", args);
    app.backend().sync();  // the page's event reaches native listeners on the main loop
    app.shell().unlisten(id);
    std::lock_guard lock(heard->mu);
    if (c.allowed) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_TRUE(r->is_null());
      ASSERT_EQ(heard->events.size(), 1u);
      EXPECT_EQ(heard->events[0].first, c.window);
      EXPECT_EQ(heard->events[0].second, (Json{{"n", 1}}));
    } else {
      EXPECT_FALSE(r.ok());
      EXPECT_TRUE(heard->events.empty());
    }
  }
}

TEST_F(Bridge, CallsWithoutTheDocumentsKeyAreRefusedAndDoNotRun) {
  ASSERT_TRUE(app.call("plugin:app|version").ok());  // the interface's document is there
  const std::string key = app.backend().document_key("main");
  ASSERT_FALSE(key.empty());
  const Json messages[] = {
      {{"key", "not-the-key"}, {"cmd", "plugin:opener|open_url"}, {"args", kHttpsUrl}},
      {{"key", ""}, {"cmd", "plugin:opener|open_url"}, {"args", kHttpsUrl}},
      {{"key", 12345}, {"cmd", "plugin:opener|open_url"}, {"args", kHttpsUrl}},
      {{"key", key + " "}, {"cmd", "plugin:opener|open_url"}, {"args", kHttpsUrl}},
      {{"key", key.substr(1)}, {"cmd", "plugin:opener|open_url"}, {"args", kHttpsUrl}},
      {{"cmd", "plugin:opener|open_url"}, {"args", kHttpsUrl}},
  };
  for (const Json& message : messages) {
    SCOPED_TRACE(message.dump());
    std::string reply = app.backend().page_message("main", app.main_url(), message).get();
    std::optional<Json> parsed = parse_json(reply);
    ASSERT_TRUE(parsed && parsed->is_object()) << reply;
    EXPECT_TRUE(parsed->contains("err")) << reply;
    EXPECT_FALSE(parsed->contains("ok")) << reply;
    EXPECT_EQ(reply.find(key), std::string::npos);
  }
  app.backend().sync();
  EXPECT_TRUE(app.backend().record().opened_externally.empty());
  // The same call with the key does run.
  ASSERT_TRUE(app.call("plugin:opener|open_url", kHttpsUrl).ok());
  app.backend().sync();
  EXPECT_EQ(app.backend().record().opened_externally,
            std::vector<std::string>{"https://example.com/"});
}

}  // namespace
}  // namespace rh::config
