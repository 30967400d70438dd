/*
 * Checks the news feed code on locale codes, source addresses and RSS text. A country code becomes
 * a locale and then a feed URL, and feed text goes through the parser with fixed base addresses,
 * so expected URLs can be written out in full. The parser logs to stdout, so its calls sit between
 * CaptureStdout and GetCapturedStdout; gtest allows one stdout capture at a time, so each must be
 * closed before the next is opened. The last test goes through the fetching entry point instead.
 */
#include "scrape/google_news/google_news.h"

#include <gtest/gtest.h>

#include "scrape/fixture_file.h"

namespace rh::scrape {
namespace {

std::string fixture(const std::string& name) {
  return test::fixture("google_news/" + name);
}

ScrapeSettings test_settings() {
  ScrapeSettings s;
  s.google_news = "https://news.test";
  s.site_icons = "https://icons.test";
  return s;
}

// A nullopt url means the code must give no locale. Outer blanks and letter case do not matter ("
// SK " gives the same URL as "sk"), but a blank inside refuses the code.
TEST(GoogleNews, Locales) {
  struct {
    std::string name;
    std::optional<std::string> url;
  } cases[] = {
      {"sk", "https://news.test/rss?hl=sk&gl=SK&ceid=SK:sk"},
      {" SK ", "https://news.test/rss?hl=sk&gl=SK&ceid=SK:sk"},
      {"PT", "https://news.test/rss?hl=pt-PT&gl=PT&ceid=PT:pt-150"},
      {"at", "https://news.test/rss?hl=de&gl=AT&ceid=AT:de"},
      {"gb", "https://news.test/rss?hl=en-GB&gl=GB&ceid=GB:en"},
      {"cy", "https://news.test/rss?hl=el&gl=CY&ceid=CY:el"},
      {"USA", std::nullopt},
      {"uk", std::nullopt},
      {"", std::nullopt},
      {"s", std::nullopt},
      {"S K", std::nullopt},
  };
  for (const auto& c : cases) {
    auto locale = news_locale(c.name);
    // Must stop the test on a mismatch: the dereference of c.url below relies on both being
    // present together.
    ASSERT_EQ(locale.has_value(), c.url.has_value()) << c.name;
    if (locale) {
      EXPECT_EQ(google_news_url(test_settings(), *locale), *c.url);
    }
  }
}

// Only a bare host after a scheme is accepted: a port, user info or query characters in the host
// give nullopt rather than a trimmed host.
TEST(GoogleNews, SourceHost) {
  EXPECT_EQ(source_host("https://www.outlet.example"), "www.outlet.example");
  EXPECT_EQ(source_host("https://tj.example/path?x=1"), "tj.example");
  EXPECT_EQ(source_host("www.outlet.example"), std::nullopt);
  EXPECT_EQ(source_host("https:///x"), std::nullopt);
  EXPECT_EQ(source_host("https://a&b=c/"), std::nullopt);
  EXPECT_EQ(source_host("https://user@host/"), std::nullopt);
  EXPECT_EQ(source_host("https://host:8080/"), std::nullopt);
}

TEST(GoogleNews, FeedItems) {
  testing::internal::CaptureStdout();
  ScrapeOutcome out = parse_google_news_feed(fixture("rss.xml"), "SK", test_settings());
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("[RH GNEWS] SK → 4 items\n"), std::string::npos) << log;
  ASSERT_EQ(out.posts.size(), 4u);
  EXPECT_EQ(
      out.posts[0],
      (Json{{"id", "gn-SK-0"},
            {"body", "Parliament passes the budget"},
            {"imageUrl", nullptr},
            {"authorName", "Outlet"},
            {"authorAvatar", "https://icons.test/s2/favicons?domain=www.outlet.example&sz=128"},
            {"permalink", "https://news.example/articles/1"},
            {"publishedAt", "2024-01-01T10:00:00.000Z"},
            {"tsUnknown", false}}));
  // Without a source: full title, null author fields; ids count kept items only.
  EXPECT_EQ(out.posts[1]["id"], "gn-SK-1");
  EXPECT_EQ(out.posts[1]["body"], "Storm warning for the north");
  EXPECT_EQ(out.posts[1]["authorName"], nullptr);
  EXPECT_EQ(out.posts[1]["authorAvatar"], nullptr);
  EXPECT_EQ(out.posts[1]["permalink"], "https://news.example/articles/2");
  // A missing time is flagged here, so a reader can tell it from a known one.
  EXPECT_EQ(out.posts[1]["tsUnknown"], true);
  // Entities decoded in the title and the outlet before the suffix is matched.
  EXPECT_EQ(out.posts[2]["body"], "Tom & Jerry return");
  EXPECT_EQ(out.posts[2]["authorName"], "T&J Daily");
  EXPECT_EQ(out.posts[2]["authorAvatar"],
            "https://icons.test/s2/favicons?domain=tj.example&sz=128");
  // A source address whose host breaks the host rules gives no icon; a year far out of
  // range gives no time.
  EXPECT_EQ(out.posts[3]["id"], "gn-SK-3");
  EXPECT_EQ(out.posts[3]["authorName"], "Odd");
  EXPECT_EQ(out.posts[3]["authorAvatar"], nullptr);
  EXPECT_EQ(out.posts[3]["publishedAt"], nullptr);
  EXPECT_EQ(out.posts[3]["tsUnknown"], true);
}

// Ids count from 0, so the last of the 30 kept out of 35 is gn-DE-29.
TEST(GoogleNews, AtMostThirtyItems) {
  std::string feed;
  for (int i = 0; i < 35; ++i)
    feed += "<item><title>t" + std::to_string(i) + "</title><link>https://n/" + std::to_string(i) +
            "</link></item>";
  testing::internal::CaptureStdout();
  ScrapeOutcome out = parse_google_news_feed(feed, "DE", test_settings());
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(out.posts.size(), 30u);
  EXPECT_EQ(out.posts[29]["id"], "gn-DE-29");
}

// Broken markup and invalid UTF-8 still answer Ok, with fewer or no posts. Only the last feed has
// a complete item with a title and link, hence the limit of one.
TEST(GoogleNews, HostileFeeds) {
  std::string cases[] = {
      "",
      "<item><title>x</title><link>y</link>",
      "<item><source><source></source>" + std::string(100000, '>') + "</item>",
      "\xc3\x28<item><title>\xe2\x82</title><link>https://n/1</link></item>",
  };
  for (const std::string& feed : cases) {
    testing::internal::CaptureStdout();
    ScrapeOutcome out = parse_google_news_feed(feed, "SK", test_settings());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.status, ScrapeStatus::Ok);
    EXPECT_LE(out.posts.size(), 1u);
  }
}

// The code is checked before any fetch: the answer is NotFound, not a connection error, and no GET
// is logged. "xx" has the right shape but is still unknown.
TEST(GoogleNews, UnknownCodesAnswerNotFoundWithoutARequest) {
  ScrapeSettings s = test_settings();
  s.google_news = "http://127.0.0.1:1";
  for (std::string name : {"USA", "uk", "", "xx"}) {
    testing::internal::CaptureStdout();
    ScrapeOutcome out = scrape_google_news(s, name);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.status, ScrapeStatus::NotFound) << name;
    EXPECT_EQ(log.find("GET"), std::string::npos);
  }
}

}  // namespace
}  // namespace rh::scrape
