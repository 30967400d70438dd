// The videos of a channel page's embedded data, by either JSON reader, and its edge cases.
#include "scrape/youtube/page_data.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "scrape/fixture_file.h"
#include "scrape/text/text.h"
#include "scrape/youtube_settings.h"

namespace rh::scrape {
namespace {

using test::fixture;

TEST(YouTube, EmbeddedDataVideos) {
  const std::string page = fixture("youtube/channel_fallback.html");
  auto data = read_initial_data(page);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(collect_initial_data_videos(*data),
            (std::vector<VideoItem>{{"lockA", "Lockup video A", "2 weeks ago"},
                                    {"rendB", "Renderer video B", "Streamed 5 hours ago"},
                                    {"lockA", "Duplicate of A", "1 day ago"},
                                    {"rendC", "Renderer video C", "1 mo ago"}}));

  const std::uint64_t now = 1700000000;
  auto posts = initial_data_posts(page, "fall", youtube_settings(), now);
  ASSERT_EQ(posts.size(), 3u);  // the duplicate id is taken once
  EXPECT_EQ(posts[0], (Json{{"id", "yt-fall-0"},
                            {"body", "Lockup video A"},
                            {"imageUrl", nullptr},
                            {"videoThumbUrl", "https://thumbs.test/vi/lockA/hqdefault.jpg"},
                            {"permalink", "https://www.youtube.com/watch?v=lockA"},
                            {"publishedAt", format_iso_utc(now - 1209600)}}));
  EXPECT_EQ(posts[1]["publishedAt"], format_iso_utc(now - 18000 - 1));
  EXPECT_EQ(posts[2]["publishedAt"], format_iso_utc(now - 2));
}

// The posts read from the page data must not depend on which JSON reader took the
// document: raw documents with members out of key order, repeated keys, escapes, a number
// past 64 bits (which only the slower reader takes) and more videos than are kept.
TEST(YouTube, EmbeddedDataPostsAgreeWithTheJsonReading) {
  const std::string marker = "var ytInitialData = ";
  const auto video = [](const std::string& id, const std::string& title) {
    return R"({"videoRenderer":{"videoId":")" + id + R"(","title":{"runs":[{"text":")" + title +
           R"("}]}}})";
  };
  std::string many = "[";
  for (int i = 0; i < 30; ++i) many += (i ? "," : "") + video("v" + std::to_string(i % 13), "t");
  many += "]";
  const std::string documents[] = {
      R"({"z":)" + video("z1", "zed") + R"(,"a":)" + video("a1", "ay") + "}",
      R"({"k":)" + video("first", "one") + R"(,"k":)" + video("second", "two") + "}",
      R"({"videoRenderer":{"videoId":"x","title":{"runs":[{"text":"caf\u00e9 \ud83d\ude00"}]}}})",
      R"({"big":123456789012345678901234567890,"v":)" + video("b1", "big") + "}",
      R"({"lockupViewModel":{"contentType":"LOCKUP_CONTENT_TYPE_VIDEO","contentId":"L",)"
      R"("metadata":{"lockupMetadataViewModel":{"title":{"content":"lock"}}}},)"
      R"("videoRenderer":{"videoId":"R","title":{"runs":[{"text":"rend"}]}}})",
      many,
  };
  for (const std::string& doc : documents) {
    const std::string page = marker + doc + ";";
    auto data = read_initial_data(page);
    ASSERT_TRUE(data.has_value()) << doc;
    std::vector<std::string> expected;
    std::set<std::string> seen;
    for (const VideoItem& item : collect_initial_data_videos(*data)) {
      if (!seen.insert(item.video_id).second) continue;
      expected.push_back(item.video_id + "|" + item.title);
      if (expected.size() == 10) break;
    }
    std::vector<std::string> got;
    for (const Json& post : initial_data_posts(page, "p", youtube_settings(), 1000000)) {
      const std::string link = post["permalink"];
      got.push_back(link.substr(link.find("v=") + 2) + "|" + post["body"].get<std::string>());
    }
    EXPECT_EQ(got, expected) << doc;
  }
}

TEST(YouTube, EmbeddedDataEdgeCases) {
  const std::string marker = "var ytInitialData = ";
  auto videos = [](const std::string& json) {
    return Json{{"videoRenderer", {{"videoId", "v"}, {"title", {{"runs", {{{"text", json}}}}}}}}};
  };
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // Three videos of the same age keep their order one second apart; a huge age is 0.
  Json same = Json::array();
  for (const char* id : {"a", "b", "c"}) {
    same.push_back({{"videoRenderer",
                     {{"videoId", id},
                      {"title", {{"runs", {{{"text", id}}}}}},
                      {"publishedTimeText", {{"simpleText", "1 day ago"}}}}}});
  }
  same.push_back({{"videoRenderer",
                   {{"videoId", "old"},
                    {"title", {{"runs", {{{"text", "old"}}}}}},
                    {"publishedTimeText", {{"simpleText", "99999999999 years ago"}}}}}});
  auto posts = initial_data_posts(marker + same.dump() + ";", "p", youtube_settings(), 1000000);
  ASSERT_EQ(posts.size(), 4u);
  EXPECT_EQ(posts[0]["publishedAt"], format_iso_utc(1000000 - 86400));
  EXPECT_EQ(posts[1]["publishedAt"], format_iso_utc(1000000 - 86400 - 1));
  EXPECT_EQ(posts[2]["publishedAt"], format_iso_utc(1000000 - 86400 - 2));
  EXPECT_EQ(posts[3]["publishedAt"], "1970-01-01T00:00:00.000Z");

  struct {
    std::string page;
    bool readable;
  } cases[] = {
      {marker + videos("x").dump() + "; var other = {", true},
      {marker + "  \n" + videos("}]\\\"{").dump() + "}}}", true},  // brackets inside strings
      {marker + "[" + nested(127) + "]", true},
      {marker + "[" + nested(128) + "]", false},  // deeper than 128 levels
      {marker + "[" + std::string(5000000, '['), false},
      {marker + "{\"a\": 1", false},
      {marker + "{\"a\": }", false},
      {marker + "\"just text\"", false},
      {"var ytInitialData=" + videos("x").dump(), false},  // the marker needs its spaces
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_initial_data(c.page).has_value(), c.readable) << c.page.substr(0, 80);
    if (!c.readable) {
      EXPECT_TRUE(initial_data_posts(c.page, "p", youtube_settings(), 1000).empty());
    }
  }

  // A deep but allowed document and a long flat one are walked without recursion.
  Json deep = Json::array();
  Json* at = &deep;
  for (int i = 0; i < 120; ++i) {
    at->push_back(Json::array());
    at = &at->back();
  }
  at->push_back(videos("deep"));
  EXPECT_EQ(collect_initial_data_videos(deep).size(), 1u);
  Json flat = Json::array();
  for (int i = 0; i < 2000; ++i) flat.push_back(videos("t"));
  EXPECT_EQ(collect_initial_data_videos(flat).size(), 2000u);
}

// The data is read as its script's whole text when that text is one document, and by
// walking for the leading document's end otherwise: the posts are the same either way,
// whether the page has many bytes after the script or almost none.
TEST(YouTube, EmbeddedDataScriptText) {
  const std::string marker = "var ytInitialData = ";
  const std::string video = R"({"videoRenderer":{"videoId":"v","title":{"runs":[{"text":"t"}]}}})";
  // A video object is five levels deep; the limit is 128.
  auto wrapped = [&](std::size_t arrays) {
    return std::string(arrays, '[') + video + std::string(arrays, ']');
  };
  struct {
    std::string script;
    std::size_t posts;
  } cases[] = {
      {video + ";", 1},
      {"  \n" + video + " ;\n", 1},
      {video + "; var other = {};", 1},
      {R"({"a":"</script>","v":)" + video + "};", 1},  // only a test page has this
      {wrapped(123) + ";", 1},
      {wrapped(124) + ";", 0},
      {"\"just text\";", 0},
      {video.substr(0, video.size() - 1) + ";", 0},
  };
  for (const auto& c : cases) {
    for (std::size_t tail : {0, 1000}) {
      const std::string page =
          "<script>" + marker + c.script + "</script>" + std::string(tail, ' ') + "</html>";
      EXPECT_EQ(initial_data_posts(page, "p", youtube_settings(), 1000).size(), c.posts)
          << c.script.substr(0, 80) << " tail " << tail;
      EXPECT_EQ(read_initial_data(page).has_value(), c.posts > 0) << c.script.substr(0, 80);
    }
  }
}

}  // namespace
}  // namespace rh::scrape
