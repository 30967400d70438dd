// The shared-link resolver: the host test, the cleaning of the final address, and
// "rh_resolve_fb_url" through rh-call along chains of fixture redirects.
#include "scrape/links/link_resolver.h"

#include <gtest/gtest.h>

#include "scrape/rh_call_session.h"
#include "support/fixture_server.h"

namespace rh::scrape {
namespace {

// The long domains match themselves and their subdomains, and the match must begin at a dot, which
// keeps notfacebook.com out. It must also reach the end of the host, which keeps
// facebook.com.evil.test out. The short link domain fb.me matches only as a whole, so x.fb.me is
// refused. Case is ignored.
TEST(LinkResolver, FacebookHosts) {
  ScrapeSettings s;
  struct {
    std::string host;
    bool facebook;
  } cases[] = {
      {"facebook.com", true},
      {"WWW.FACEBOOK.COM", true},
      {"m.facebook.com", true},
      {"notfacebook.com", false},
      {"facebook.com.evil.test", false},
      {"fb.com", true},
      {"l.fb.com", true},
      {"fb.me", true},
      {"FB.ME", true},
      {"x.fb.me", false},
      {"", false},
      {"com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_facebook_host(s, c.host), c.facebook) << c.host;
}

// The query is dropped and the fragment kept. Only /profile.php keeps its id parameter, because
// without it the address would no longer name a profile; "/people/x/?id=5" loses the same
// parameter. The host is put in lower case, the path is not.
TEST(LinkResolver, CleaningTheFinalAddress) {
  ScrapeSettings s;
  const std::string fb = "https://www.facebook.com";
  struct {
    // A login page is replaced by the address in its next parameter, which is then cleaned by the
    // same rules: the m.facebook.com case decodes to "/profile.php?id=7&x=1" and ends as "?id=7".
    // The target must be on a Facebook host, otherwise the login address itself is cleaned. Only
    // the first next counts, so a useless first value is not rescued by a good second one.
    std::string address, cleaned;
  } cases[] = {
      {fb + "/SomePage?fbclid=abc&ref=share", fb + "/SomePage"},
      {"https://m.facebook.com/profile.php?id=100&ref=bookmarks",
       "https://m.facebook.com/profile.php?id=100"},
      {fb + "/profile.php?ref=x", fb + "/profile.php"},
      {fb + "/profile.php?id=a+b%26c", fb + "/profile.php?id=a+b%26c"},
      {fb + "/people/x/?id=5", fb + "/people/x/"},
      {fb + "/x?y=1#top", fb + "/x#top"},
      {fb + "/login/?next=https%3A%2F%2Fwww.facebook.com%2Fpermalink.php%3Fstory_fbid%3D1%26id%3D2",
       fb + "/permalink.php"},
      {fb + "/login.php?next=https%3A%2F%2Fm.facebook.com%2Fprofile.php%3Fid%3D7%26x%3D1",
       "https://m.facebook.com/profile.php?id=7"},
      {fb + "/login.php?next=https%3A%2F%2Fevil.test%2F", fb + "/login.php"},
      {fb + "/login.php?next=nothing&next=https%3A%2F%2Ffacebook.com%2Fx", fb + "/login.php"},
      {"https://WWW.FaceBook.com/Page", fb + "/Page"},
  };
  // The expected id "a+b%26c" is still encoded: decoding it would turn %26 into "&" and split the
  // value.
  for (const auto& c : cases)
    EXPECT_EQ(clean_resolved_address(s, c.address), c.cleaned) << c.address;
}

// Settings for sites are full addresses and settings for domains are bare hosts, and each kind has
// its own checks.
TEST(LinkResolver, HostSettings) {
  ScrapeSettings s;
  ASSERT_TRUE(apply_settings_json(Json{{"youtubeWeb", "http://127.0.0.1:8/"},
                                       {"youtubeThumbs", "https://thumbs.test"},
                                       {"spotifyWeb", "https://spotify.test"},
                                       {"podcastSearch", "https://dir.test/search"},
                                       {"youtubeConsentHost", "Consent.Test"},
                                       {"facebookDomain", "FB.test"},
                                       {"facebookShortDomain", "127.0.0.1"},
                                       {"facebookShortLinkDomain", "s.test"}},
                                  s)
                  .ok());
  // The final slash is removed, so paths can be appended without doubling it.
  EXPECT_EQ(s.youtube_web, "http://127.0.0.1:8");
  EXPECT_EQ(s.podcast_search, "https://dir.test/search");
  EXPECT_EQ(s.youtube_consent_host, "consent.test");
  EXPECT_EQ(s.facebook_domain, "fb.test");
  // The host test reads the domain from the settings, which is what lets the end-to-end test below
  // treat the fixture server as Facebook.
  EXPECT_TRUE(is_facebook_host(s, "www.FB.test"));
  // In turn: a host with a path, an empty host, a value that is not text, an address without a
  // scheme, and a scheme other than http or https.
  for (const Json& bad : {Json{{"facebookDomain", "fb.test/x"}}, Json{{"facebookDomain", ""}},
                          Json{{"youtubeConsentHost", 5}}, Json{{"spotifyWeb", "open.spotify"}},
                          Json{{"podcastSearch", "ftp://dir.test/search"}}}) {
    EXPECT_FALSE(apply_settings_json(bad, s).ok()) << bad;
  }
}

// Builds a fixture route that answers the path in from with a redirect to the address in to, which
// may be absolute or relative.
Json redirect(const std::string& from, const std::string& to) {
  return Json{{"path", from}, {"redirect", to}};
}

TEST(LinkResolverEndToEnd, ChainsAndErrors) {
  // The server starts without routes because some of them contain its own address, which is known
  // only once it is running.
  auto server = test::FixtureServer::start(Json::array());
  ASSERT_TRUE(server.ok()) << server.error();
  const std::string base = (*server)->base_url();
  const std::string other = "http://localhost:" + std::to_string((*server)->http_port());
  Json routes = Json::array({
      redirect("/share/two", base + "/share/step?x=1"),
      redirect("/share/step", "/pages/Third?fbclid=abc"),  // relative
      {{"path", "/pages/Third"}, {"body", "page"}},
      redirect("/away", other + "/elsewhere"),
      redirect("/to-file", "file:///etc/passwd"),
      redirect("/to-ftp", "ftp://127.0.0.1/x"),
      redirect("/to-login",
               "/login.php?next=" + std::string("http%3A%2F%2F127.0.0.1%2Fposts%2F123%3Fx%3D1")),
      {{"path", "/login.php"}, {"status", 200}, {"body", "login"}},
      redirect("/to-profile", "/profile.php?id=1234&ref=share"),
      {{"path", "/profile.php"}, {"body", "profile"}},
  });
  // Builds two chains around the limit of five redirects. From /five/1 the fifth redirect lands on
  // /five/6, which answers with a page. From /six/1 the fifth lands on /six/6, which redirects
  // once more, and that sixth redirect must fail.
  for (int i = 1; i <= 6; ++i) {
    if (i <= 5)
      routes.push_back(redirect("/five/" + std::to_string(i), "/five/" + std::to_string(i + 1)));
    routes.push_back(redirect("/six/" + std::to_string(i), "/six/" + std::to_string(i + 1)));
  }
  routes.push_back({{"path", "/five/6"}, {"body", "end"}});
  routes.push_back({{"path", "/six/7"}, {"body", "never reached"}});
  ASSERT_TRUE((*server)->set_routes(routes).ok());

  // The fixture server is on a loopback address, so the guard against private addresses has to be
  // off for redirects to be followed.
  test::RhCallSession session(
      Json{{"facebookDomain", "127.0.0.1"}, {"blockPrivateAddresses", false}});
  // A redirect to a foreign host or to a file address ends the chain without an error; the answer
  // is the last Facebook address, cleaned, so "/away?x=1" gives "/away". White space around the
  // link is trimmed. Text without a scheme is bad_url, while an address that parses but has
  // another host, or none as with file:, is not_facebook.
  struct {
    std::string url;
    Json answer;
  } cases[] = {
      {"  " + base + "/share/two\n", {{"ok", base + "/pages/Third"}}},
      {base + "/five/1", {{"ok", base + "/five/6"}}},
      {base + "/away?x=1", {{"ok", base + "/away"}}},
      {base + "/to-file", {{"ok", base + "/to-file"}}},
      {base + "/to-login", {{"ok", "http://127.0.0.1/posts/123"}}},
      {base + "/to-profile", {{"ok", base + "/profile.php?id=1234"}}},
      {"127.0.0.1/share/two", {{"err", "bad_url"}}},
      {"/share/two", {{"err", "bad_url"}}},
      {"", {{"err", "bad_url"}}},
      {other + "/share/two", {{"err", "not_facebook"}}},
      {"https://example.test/x", {{"err", "not_facebook"}}},
      {"file:///etc/passwd", {{"err", "not_facebook"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(session.call("rh_resolve_fb_url", {{"url", c.url}}), c.answer) << c.url;

  // The HTTP client's own error texts.
  struct {
    // Only the start is compared, because the rest of a text such as "request failed: " can depend
    // on the system.
    std::string url, error_start;
  } failures[] = {
      {base + "/six/1", "error following redirect for " + base + "/six/6: too_many_redirects"},
      {base + "/to-ftp", "only http and https addresses are fetched: ftp://127.0.0.1/x"},
      {"ftp://127.0.0.1/x", "only http and https addresses are fetched"},
      {"http://127.0.0.1:1/x", "request failed: "},
  };
  for (const auto& c : failures) {
    Json answer = session.call("rh_resolve_fb_url", {{"url", c.url}});
    ASSERT_TRUE(answer.contains("err")) << c.url << answer;
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with error_start.
    EXPECT_EQ(answer["err"].get<std::string>().rfind(c.error_start, 0), 0u) << answer;
  }
  // With the guard on, the link may be loopback but no hop it redirects to.
  test::RhCallSession guarded(Json{{"facebookDomain", "127.0.0.1"}});
  EXPECT_EQ(guarded.call("rh_resolve_fb_url", {{"url", base + "/pages/Third"}}),
            (Json{{"ok", base + "/pages/Third"}}));
  // The first address is allowed as in the call before, but its redirect leads to the same
  // loopback server and is refused there.
  const Json refused = guarded.call("rh_resolve_fb_url", {{"url", base + "/share/two"}});
  EXPECT_EQ(
      refused.value("err", "").rfind("refused to connect to the private address 127.0.0.1", 0), 0u)
      << refused;
  guarded.finish();
  // A missing argument is reported by the command layer with its own text and not as bad_url,
  // which is the answer to an empty url.
  EXPECT_EQ(session.call("rh_resolve_fb_url", Json::object())["err"],
            "invalid args `url` for command `rh_resolve_fb_url`: command rh_resolve_fb_url missing "
            "required key url");
  session.finish();

  // Refused links made no request; the other site and the sixth redirect were never asked.
  for (const Json& request : (*server)->requests()) {
    EXPECT_NE(request["path"], "/elsewhere");
    EXPECT_NE(request["path"], "/six/7");
    // Holds for every hop, since redirected requests are in the log as well.
    EXPECT_EQ(test::FixtureServer::header(request, "User-Agent"), std::string(kResolverUserAgent));
  }
}

}  // namespace
}  // namespace rh::scrape
