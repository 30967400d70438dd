// The scrapers' configured hosts redirecting into a private address, through rh-call: the
// hop is refused while "blockPrivateAddresses" is on (the default) and followed when off.
// The configured host is the loopback fixture by name; the hop goes to its address literal.
#include <gtest/gtest.h>

#include "rh_call_session.h"
#include "support/fixture_server.h"

namespace rh::scrape {
namespace {

struct NetworkCase {
  std::string network, profile, path;  // the path the scraper asks first
};

const NetworkCase kCases[] = {
    {"Pinterest", "some.user", "/some.user/feed.rss"},
    {"YouTube", "@chan", "/@chan/videos"},
    {"Bluesky", "alice.example.com", "/xrpc/app.bsky.feed.getAuthorFeed"},
    {"GoogleNews", "sk", "/rss"},
};

std::size_t requests_to(const test::FixtureServer& server, const std::string& path) {
  std::size_t n = 0;
  for (const Json& r : server.requests()) n += r["path"] == path ? 1 : 0;
  return n;
}

TEST(RedirectGuardEndToEnd, ConfiguredHostsRedirectingToPrivateAddresses) {
  auto started = test::FixtureServer::start(Json::array());
  ASSERT_TRUE(started.ok()) << started.error();
  const test::FixtureServer& server = **started;
  const std::string by_name = "http://localhost:" + std::to_string(server.http_port());
  Json routes = Json::array();
  for (const NetworkCase& c : kCases) {
    routes.push_back({{"path", c.path}, {"redirect", server.url("/landed/" + c.network)}});
    routes.push_back({{"path", "/landed/" + c.network}, {"body", "not a feed"}});
  }
  ASSERT_TRUE(server.set_routes(routes).ok());
  Json settings = {{"pinterestWeb", by_name}, {"youtubeWeb", by_name}, {"blueskyApi", by_name},
                   {"googleNews", by_name},   {"siteIcons", by_name},  {"scrapeTimeoutMs", 10000}};

  for (const bool guard : {true, false}) {
    settings["blockPrivateAddresses"] = guard;
    test::RhCallSession session(settings);
    for (const NetworkCase& c : kCases) {
      const Json payload = session.scrape(c.network, c.profile, "src-" + c.network);
      EXPECT_EQ(payload.value("posts", Json()), Json::array()) << c.network << payload;
      EXPECT_EQ(payload.value("status", ""), "ok") << c.network << payload;
    }
    session.finish();
    for (const NetworkCase& c : kCases) {
      EXPECT_GE(requests_to(server, c.path), 1u) << c.network;
      EXPECT_EQ(requests_to(server, "/landed/" + c.network), guard ? 0u : 1u)
          << c.network << " guard " << guard;
    }
    const std::string refusal =
        "refused to connect to the private address 127.0.0.1 (" + by_name + "/";
    EXPECT_EQ(session.err().find(refusal) != std::string::npos, guard) << session.err();
    // Standard output holds nothing but the JSON lines.
    for (std::size_t at = 0, end; at < session.out().size(); at = end + 1) {
      end = session.out().find('\n', at);
      ASSERT_NE(end, std::string::npos);
      EXPECT_TRUE(parse_json(std::string_view(session.out()).substr(at, end - at)))
          << session.out().substr(at, end - at);
    }
  }
}

}  // namespace
}  // namespace rh::scrape
