// A channel's Atom feed read into posts.
#include "scrape/youtube/feed.h"

#include <gtest/gtest.h>

#include <string>

#include "scrape/fixture_file.h"
#include "scrape/youtube_settings.h"

namespace rh::scrape {
namespace {

using test::fixture;

TEST(YouTube, FeedGivesAtMostTenPosts) {
  auto posts = parse_youtube_feed(fixture("youtube/feed.xml"), "@chan", youtube_settings());
  ASSERT_EQ(posts.size(), 10u);
  EXPECT_EQ(posts[0], (Json{{"id", "yt-@chan-0"},
                            {"body", "Video 0 & more"},
                            {"imageUrl", nullptr},
                            {"videoThumbUrl", "https://thumbs.test/vi/vid00xxxxx/hqdefault.jpg"},
                            {"permalink", "https://www.youtube.com/watch?v=vid00xxxxx"},
                            {"publishedAt", "2024-05-20T10:00:00+00:00"}}));
  EXPECT_EQ(posts[1]["videoThumbUrl"], nullptr);  // the entry has no yt:videoId
  EXPECT_EQ(posts[9]["id"], "yt-@chan-9");

  // A missing link and time: empty permalink, the time of the scrape.
  auto bare = parse_youtube_feed("<entry><title>T</title></entry><entry>", "x", youtube_settings());
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_EQ(bare[0]["permalink"], "");
  EXPECT_EQ(bare[0]["publishedAt"].get<std::string>().size(), 24u);
}

}  // namespace
}  // namespace rh::scrape
