/*
 * Checks how Pinterest names, pin links and picture addresses are treated, and how an RSS feed
 * becomes posts. Most tests hand the feed text straight to parse_pinterest_feed, so they need no
 * network. The parser logs to stdout, which the tests capture either to read it or to keep the
 * test output short. Only the last test calls scrape_pinterest, with names that must be refused
 * before a request is made.
 */
#include "scrape/pinterest/pinterest.h"

#include <gtest/gtest.h>

#include "scrape/bluesky/handles.h"
#include "scrape/fixture_file.h"

namespace rh::scrape {
namespace {

std::string fixture(const std::string& name) {
  return test::fixture("pinterest/" + name);
}

// Discards the log line and keeps the outcome. The capture cannot be nested, so a test must not
// call this while it is capturing stdout itself.
ScrapeOutcome parse_quietly(std::string_view feed) {
  testing::internal::CaptureStdout();
  ScrapeOutcome out = parse_pinterest_feed(feed, "some.user");
  testing::internal::GetCapturedStdout();
  return out;
}

// Normalizing trims, drops the leading @ and lowers the case. The name check then allows 1 to 100
// characters from letters, digits, dot, underscore and hyphen. The names "." and ".." consist of
// allowed characters but are refused, since in an address path they mean a directory.
TEST(Pinterest, NameRules) {
  EXPECT_EQ(normalize_handle(" @Some.User "), "some.user");
  struct {
    std::string name;
    bool ok;
  } cases[] = {
      {"some.user", true},
      {"a_b-c9", true},
      {"a+b", false},
      {"", false},
      {"a b", false},
      {"a:b", false},
      {".", false},
      {"..", false},
      {std::string(100, 'a'), true},
      {std::string(101, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_pinterest_name(c.name), c.ok) << c.name;
}

// The id is the run of digits right after the first "/pin/": "42abc" gives 42, and "/pin/7/pin/8"
// gives 7. Without a digit there, the link has no id.
TEST(Pinterest, PinIdAndImageUpgrade) {
  struct {
    std::string link;
    std::optional<std::string> id;
  } ids[] = {
      {"https://www.pinterest.com/pin/123/", "123"},
      {"https://www.pinterest.com/pin/42abc", "42"},
      {"https://www.pinterest.com/pin/abc/", std::nullopt},
      {"https://www.pinterest.com/pin/", std::nullopt},
      {"https://www.pinterest.com/board/1/", std::nullopt},
      {"https://x/pin/7/pin/8", "7"},
  };
  for (const auto& c : ids) EXPECT_EQ(pin_id_from_link(c.link), c.id) << c.link;
  // Every 236x path segment is replaced, not just the first; an address of the originals size has
  // none and stays as it is.
  EXPECT_EQ(upgrade_pin_image("https://i.pinimg.com/236x/a/236x/b.jpg"),
            "https://i.pinimg.com/736x/a/736x/b.jpg");
  EXPECT_EQ(upgrade_pin_image("https://i.pinimg.com/originals/b.jpg"),
            "https://i.pinimg.com/originals/b.jpg");
}

TEST(Pinterest, FeedPins) {
  testing::internal::CaptureStdout();
  ScrapeOutcome out = parse_pinterest_feed(fixture("feed.rss"), "some.user");
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("[RH PIN] some.user → 3 pins\n"), std::string::npos) << log;
  ASSERT_EQ(out.posts.size(), 3u);
  // The id is the number from the pin's link with "pin-" in front, and the picture has the larger
  // 736x size. The time is given in UTC with milliseconds.
  EXPECT_EQ(out.posts[0], (Json{{"id", "pin-123456789"},
                                {"body", "Blue kitchen & garden"},
                                {"imageUrl", "https://i.pinimg.com/736x/aa/bb/cc.jpg"},
                                {"authorAvatar", nullptr},
                                {"permalink", "https://www.pinterest.com/pin/123456789/"},
                                {"publishedAt", "2024-01-01T09:00:00.000Z"},
                                {"tsUnknown", false}}));
  // Only a picture: kept with an empty body; an unreadable date gives no time.
  EXPECT_EQ(out.posts[1]["id"], "pin-333");
  EXPECT_EQ(out.posts[1]["body"], "");
  EXPECT_EQ(out.posts[1]["imageUrl"], "https://i.pinimg.com/originals/x.png");
  EXPECT_EQ(out.posts[1]["publishedAt"], nullptr);
  // tsUnknown is true exactly when publishedAt is null, so a reader can tell a missing time from a
  // real one.
  EXPECT_EQ(out.posts[1]["tsUnknown"], true);
  // A relative picture address is no picture; the link is trimmed.
  EXPECT_EQ(out.posts[2]["id"], "pin-444");
  EXPECT_EQ(out.posts[2]["imageUrl"], nullptr);
  EXPECT_EQ(out.posts[2]["permalink"], "https://www.pinterest.com/pin/444/");
  EXPECT_EQ(out.posts[2]["publishedAt"], "2024-01-02T00:00:00.000Z");
}

TEST(Pinterest, AtMostTwentyPinsAndBodyCut) {
  std::string feed;
  // Each title has 3005 letters and one é, 3006 characters in all, so the body cut at 3000 is
  // tested together with the limit on pins.
  for (int i = 0; i < 25; ++i)
    feed += "<item><title>" + std::string(3005, 'x') + "é</title><link>https://p/pin/" +
            std::to_string(i) + "/</link></item>";
  ScrapeOutcome out = parse_quietly(feed);
  ASSERT_EQ(out.posts.size(), 20u);
  // The first 20 of 25 are kept in feed order, so the last one is number 19.
  EXPECT_EQ(out.posts[19]["id"], "pin-19");
  EXPECT_EQ(out.posts[0]["body"].get<std::string>(), std::string(3000, 'x'));
  // Characters, not bytes.
  ScrapeOutcome wide = parse_quietly("<item><title>" + std::string(2999, 'x') +
                                     "éé</title><link>https://p/pin/1/</link></item>");
  // The title has 3001 characters, and the cut keeps 2999 letters and one é. That is 3001 bytes; a
  // cut at 3000 bytes would have split the é.
  EXPECT_EQ(wide.posts[0]["body"].get<std::string>(), std::string(2999, 'x') + "é");
}

// Broken input is not an error: the status stays Ok and the feed just gives fewer pins. The cases
// cover empty text, unclosed items, invalid UTF-8, a long run of "<" and a year far out of range.
TEST(Pinterest, HostileFeedsGiveFewOrNoPins) {
  std::string cases[] = {
      "",
      "<item>",
      "<item><title>t</title><link>https://p/pin/1/</link>",  // never closed
      "\xff\xfe<item><title>\xc3</title><link>https://p/pin/1/</link></item>",
      std::string(200000, '<'),
      "<item><title>Old</title><link>https://p/pin/9/</link>"
      "<pubDate>Mon, 01 Jan 999999999999 10:00:00 GMT</pubDate></item>",
  };
  for (const std::string& feed : cases) {
    ScrapeOutcome out = parse_quietly(feed);
    EXPECT_EQ(out.status, ScrapeStatus::Ok);
    // No feed here holds more than one item.
    EXPECT_LE(out.posts.size(), 1u);
    for (const Json& post : out.posts) {
      // A pin that does survive has either no date or the impossible year, so its time must be
      // unknown.
      EXPECT_EQ(post["publishedAt"], nullptr);
      EXPECT_EQ(post["tsUnknown"], true);
    }
  }
}

TEST(Pinterest, UnusableNamesAnswerNotFoundWithoutARequest) {
  ScrapeSettings s;
  // Points at a local port where no server is expected, so a request made by mistake would not
  // reach the real site.
  s.pinterest_web = "http://127.0.0.1:1";
  // "a%2Fb" is refused for its percent sign and is not decoded into a path with a slash.
  for (std::string name : {"a+b", "", "..", "a/b", "a%2Fb"}) {
    testing::internal::CaptureStdout();
    ScrapeOutcome out = scrape_pinterest(s, name);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.status, ScrapeStatus::NotFound) << name;
    // The log line for a request is missing, which shows that the name was refused before any was
    // sent.
    EXPECT_EQ(log.find("[RH PIN] GET"), std::string::npos);
  }
}

}  // namespace
}  // namespace rh::scrape
