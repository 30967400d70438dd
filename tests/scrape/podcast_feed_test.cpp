// A podcast feed's episodes: ids, texts, pictures, audio, times and the items that give none.
#include "scrape/podcast/feed.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "scrape/fixture_file.h"

namespace rh::scrape {
namespace {

using test::fixture;

// Parses a whole feed and compares its posts field by field. Without a title from the caller, the
// channel's own title becomes the author name; the last argument is the permalink for when the
// feed gives no usable one.
TEST(Podcast, FeedEpisodes) {
  // Fixed values of 64-bit FNV-1a; the empty text gives its starting value. They pin the hash
  // itself, since the ids below are expected through the same function and would not notice a
  // change that alters stored ids.
  EXPECT_EQ(fnv1a64_hex(""), "cbf29ce484222325");
  EXPECT_EQ(fnv1a64_hex("a"), "af63dc4c8601ec8c");

  testing::internal::CaptureStdout();
  auto posts = parse_podcast_feed(fixture("podcast/feed.xml"), std::nullopt, "https://feed.test");
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(posts.size(), 3u);
  // The body joins title and description with an empty line, and the id is the hash of the guid,
  // not of the link or the title.
  EXPECT_EQ(posts[0], (Json{{"id", "spo-" + fnv1a64_hex("ep-3-guid")},
                            {"audioUrl", "https://cdn.show.example/ep3.mp3?a=1&b=2"},
                            {"body", "Episode 3: Café\n\nThird episode & notes."},
                            {"imageUrl", "https://show.example/ep3.jpg"},
                            {"authorName", "Feed Channel Title"},
                            {"authorAvatar", "https://show.example/art.jpg"},
                            {"permalink", "https://show.example/episodes"},
                            {"publishedAt", "2024-01-01T09:00:00.000Z"},
                            {"tsUnknown", false}}));
  // The same link as the first item, but its own guid (written with an attribute).
  EXPECT_EQ(posts[1]["id"], "spo-" + fnv1a64_hex("ep-2-guid"));
  EXPECT_EQ(posts[1]["body"], "Episode 2\n\nSecond episode summary");
  EXPECT_EQ(posts[1]["audioUrl"], nullptr);
  // An item without a picture of its own takes the channel's artwork, which also serves as
  // authorAvatar in the first post.
  EXPECT_EQ(posts[1]["imageUrl"], "https://show.example/art.jpg");
  EXPECT_EQ(posts[1]["publishedAt"], nullptr);
  EXPECT_EQ(posts[1]["tsUnknown"], true);
  // Markup only: the body is the title; a link that is no address: the channel permalink.
  EXPECT_EQ(posts[2]["body"], "Episode 1");
  EXPECT_EQ(posts[2]["id"], "spo-" + fnv1a64_hex("x"));
  EXPECT_EQ(posts[2]["permalink"], "https://feed.test");
  EXPECT_EQ(posts[2]["publishedAt"], "2024-01-01T10:00:00.000Z");

  // A title passed by the caller wins over the one in the feed.
  auto titled = parse_podcast_feed(fixture("podcast/feed.xml"), "Looked Up", "p");
  EXPECT_EQ(titled[0]["authorName"], "Looked Up");
}

TEST(Podcast, FeedItemEdgeCases) {
  // Parses a single item behind an empty channel and returns its post, or a null Json when the
  // item gives none.
  auto one = [](const std::string& item) {
    auto posts = parse_podcast_feed("<channel></channel>" + item, std::nullopt, "https://c");
    return posts.empty() ? Json() : posts[0];
  };
  const std::string t = "<title>T</title>";
  struct {
    std::string item;
    // The guid comes first, then the link, then the title. An empty or self-closed guid counts as
    // missing. The tag name must match as a whole, so <guidance> is not taken for a guid, while
    // attributes, a line break after the name and CDATA are all accepted.
    std::string key;  // what the id is the hash of
  } ids[] = {
      {"<item>" + t + "<guid>g1</guid><link>https://l</link></item>", "g1"},
      {"<item>" + t + "<guid isPermaLink=\"false\">g2</guid></item>", "g2"},
      {"<item>" + t + "<guid\n isPermaLink=\"true\">https://g3</guid></item>", "https://g3"},
      {"<item>" + t + "<guidance>no</guidance><guid>g4</guid></item>", "g4"},
      {"<item>" + t + "<guid></guid><link>https://l</link></item>", "https://l"},
      {"<item>" + t + "<guid/><link>https://l</link></item>", "https://l"},
      {"<item>" + t + "<guid><![CDATA[g5]]></guid></item>", "g5"},
      {"<item>" + t + "</item>", "T"},
  };
  for (const auto& c : ids) EXPECT_EQ(one(c.item)["id"], "spo-" + fnv1a64_hex(c.key)) << c.item;

  // The description is cut to 600 characters on its own; the title and the empty line come on top.
  const std::string long_text(700, 'a');
  EXPECT_EQ(one("<item>" + t + "<description>" + long_text + "</description></item>")["body"],
            "T\n\n" + std::string(600, 'a'));
  // An opening item tag with attributes is still recognized, and "htt" is too short to be an
  // address.
  EXPECT_EQ(
      one("<item " + std::string("x=\"1\">") + t + "<enclosure url=\"htt\"/></item>")["audioUrl"],
      nullptr);
  // The url must be an attribute inside the enclosure tag; the same text after the tag does not
  // count.
  EXPECT_EQ(
      one("<item>" + t + "<enclosure type=\"a\">url=\"https://not/in/tag\"</item>")["audioUrl"],
      nullptr);
  EXPECT_EQ(one("<item>" + t + "<pubDate>June 1 2024</pubDate></item>")["tsUnknown"], true);
  // A blank title with nothing else leaves no content for a post.
  EXPECT_EQ(one("<item><title>  </title></item>"), Json());
  EXPECT_EQ(one("<item>" + t), Json());  // not closed
  // An invalid byte before the title does not cost the item.
  EXPECT_EQ(one("<item>\xff" + t + "</item>")["body"], "T");

  // Twelve items give ten posts; the channel's <image> serves as artwork.
  std::string feed = "<channel><image><url> https://art </url></image></channel>";
  // The items carry nothing but a title, which is enough for a post. The first ten are kept in
  // feed order, so the last body is E9.
  for (int i = 0; i < 12; ++i) feed += "<item><title>E" + std::to_string(i) + "</title></item>";
  auto posts = parse_podcast_feed(feed, std::nullopt, "https://c");
  ASSERT_EQ(posts.size(), 10u);
  // The spaces around the address in the feed are trimmed.
  EXPECT_EQ(posts[0]["authorAvatar"], "https://art");
  EXPECT_EQ(posts[9]["body"], "E9");
}

}  // namespace
}  // namespace rh::scrape
