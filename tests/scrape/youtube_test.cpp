// The YouTube scraper: channel pages and ids, the channel feed, the embedded page data with
// its age texts, the avatar, and the whole road through rh-call.
#include "scrape/youtube/youtube.h"

#include <gtest/gtest.h>

#include <set>

#include <fstream>
#include <sstream>

#include "scrape/rh_call_session.h"
#include "scrape/text/text.h"
#include "scrape/worker.h"
#include "scrape/youtube/avatar.h"
#include "scrape/youtube/channel_page.h"
#include "scrape/youtube/feed.h"
#include "scrape/youtube/page_data.h"
#include "scrape/youtube/relative_age.h"
#include "support/fixture_server.h"

namespace rh::scrape {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(RH_FIXTURES_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

ScrapeSettings youtube_settings(const std::string& base = "https://www.youtube.com") {
  ScrapeSettings s;
  s.youtube_web = base;
  s.youtube_thumbs = "https://thumbs.test";
  s.scrape_timeout_ms = 10000;
  return s;
}

TEST(YouTube, CandidatePagesEncodeTheNameAsOnePathSegment) {
  const std::string b = "https://www.youtube.com";
  struct {
    std::string profile;
    std::vector<std::string> pages;
  } cases[] = {
      {"chan",
       {b + "/@chan/videos?hl=en", b + "/@chan?hl=en", b + "/c/chan?hl=en",
        b + "/user/chan?hl=en"}},
      {"@chan",
       {b + "/@chan/videos?hl=en", b + "/@chan?hl=en", b + "/c/chan?hl=en",
        b + "/user/chan?hl=en"}},
      {"@@chan",
       {b + "/@@chan/videos?hl=en", b + "/@@chan?hl=en", b + "/c/chan?hl=en",
        b + "/user/chan?hl=en"}},
      {"a b/../c?x#y",
       {b + "/@a%20b%2F..%2Fc%3Fx%23y/videos?hl=en", b + "/@a%20b%2F..%2Fc%3Fx%23y?hl=en",
        b + "/c/a%20b%2F..%2Fc%3Fx%23y?hl=en", b + "/user/a%20b%2F..%2Fc%3Fx%23y?hl=en"}},
      {"..",
       {b + "/@../videos?hl=en", b + "/@..?hl=en", b + "/c/%2E%2E?hl=en",
        b + "/user/%2E%2E?hl=en"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(youtube_candidate_pages(youtube_settings(), c.profile), c.pages) << c.profile;
}

TEST(YouTube, ChannelIdOfAPage) {
  const std::string ok = "UCabcdefghij0123456789";  // 22 bytes
  struct {
    std::string page;
    std::optional<std::string> id;
  } cases[] = {
      {"<meta itemprop=\"channelId\" content=\"" + ok + "\">", ok},
      // 19 bytes, or not beginning with UC: the next occurrence or marker is read.
      {"<meta itemprop=\"channelId\" content=\"UC34567890123456789\">\"channelId\":\"UCshort\","
       "\"channelId\":\"" +
           ok + "\"",
       ok},
      {"\"channelId\":\"XXabcdefghij0123456789\",\"externalId\":\"" + ok + "\"", ok},
      // Characters outside the id's rule never reach an address.
      {"\"channelId\":\"UCabc/../../x?y=1&z\",\"browseId\":\"" + ok + "\"", ok},
      {"<a href=\"https://www.youtube.com/channel/" + ok + "/videos\">", ok},
      {"<a href=\"https://www.youtube.com/channel/UCabcdefghij01234567890123456789\">",
       std::nullopt},
      {"<a href=\"https://elsewhere.test/channel/" + ok + "\">", std::nullopt},
      {"\"channelId\":\"" + ok, std::nullopt},  // no closing quote
      {"nothing here", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(find_channel_id(youtube_settings(), c.page), c.id) << c.page;
  EXPECT_EQ(find_channel_id_after("\"x\":\"" + ok + "\"", "\"x\":\""), ok);
}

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

TEST(YouTube, RelativeAges) {
  struct {
    std::string text;
    std::uint64_t seconds;
  } cases[] = {
      {"2 weeks ago", 1209600},
      {"Streamed 5 hours ago", 18000},
      {"1 mo ago", 0},  // the unit word is too short
      {"3 DAYS AGO", 259200},
      {"1 day", 86400},
      {"1 second ago", 1},
      {"2 sec ago", 0},
      {"+7 minutes", 420},
      {"- 5 hours", 18000},  // a lone sign is no number
      {"-5 hours", 0},
      {"4 months", 10368000},
      {"1 year", 31536000},
      {"5", 0},
      {"", 0},
      {"5 parsecs ago 3 days", 0},                   // only the first number counts
      {"18446744073709551616 days 3 hours", 10800},  // too large: not a number
      {"99999999999 years", 99999999999ULL * 31536000ULL},
      {"999999999999999 years", UINT64_MAX},  // saturates
      {"12\u00a0hours", 43200},               // no-break space separates words
  };
  for (const auto& c : cases) EXPECT_EQ(relative_age_seconds(c.text), c.seconds) << c.text;
}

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

TEST(YouTube, AvatarFromPage) {
  const std::string m1 = R"("avatar":{"thumbnails":[{"url":")";
  const std::string m2 = R"("avatar":{"thumbnails":[{"url": ")";
  struct {
    std::optional<std::string> og;
    std::string page;
    std::optional<std::string> avatar;
  } cases[] = {
      {"https://og.test/a.jpg", m1 + "https://thumb.test/b.jpg\"", "https://og.test/a.jpg"},
      {std::nullopt, m1 + R"(https://thumb.test/b.jpg?a=1\u0026b=2")",
       "https://thumb.test/b.jpg?a=1&b=2"},
      {std::nullopt, m1 + "htt\"" + m2 + "https://thumb.test/c.jpg\"", "https://thumb.test/c.jpg"},
      {std::nullopt, m1 + "ftp://thumb.test/b.jpg\"", std::nullopt},
      {std::nullopt, "no avatar", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(youtube_avatar_from_page(c.og, c.page), c.avatar) << c.page;
}

TEST(YouTube, SmallPagesAreSkipped) {
  const std::string id = "UCabcdefghij0123456789";
  const std::string head = "<meta itemprop=\"channelId\" content=\"" + id + "\">";
  auto page = [&](std::size_t bytes) { return head + std::string(bytes - head.size(), ' '); };
  auto server = test::FixtureServer::start(Json::array({
      {{"path", "/@small/videos"}, {"body", page(4999)}},
      {{"path", "/@exact/videos"}, {"body", page(5000)}},
      {{"path", "/feeds/videos.xml"}, {"status", 404}},
  }));
  ASSERT_TRUE(server.ok()) << server.error();
  ScrapeSettings s = youtube_settings((*server)->base_url());

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(scrape_youtube(s, "small").empty());
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  const std::string base = (*server)->base_url();
  EXPECT_NE(out.find("[RH YT] Small HTML for " + base +
                     "/@small/videos?hl=en: 4999 bytes — "
                     "skipping\n"),
            std::string::npos)
      << out;
  EXPECT_NE(err.find("[RH YT] Could not find channel ID for small\n"), std::string::npos);

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(scrape_youtube(s, "exact").empty());
  out = testing::internal::GetCapturedStdout();
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("[RH YT] Resolved channel ID: " + id + "\n"), std::string::npos) << out;
  EXPECT_NE(err.find("[RH YT] RSS fetch error: "), std::string::npos) << err;
  EXPECT_NE(out.find("[RH YT] RSS empty, parsed 0 videos from channel page\n"), std::string::npos);
}

TEST(YouTube, AvatarLookupNeedsAPlainHandle) {
  auto server = test::FixtureServer::start(Json::array({
      {{"path", "/@ok.name"},
       {"query", "hl=en"},
       {"body", "<a href=\"https://consent.youtube.com/x\">\"avatar\"</a>"}},
  }));
  ASSERT_TRUE(server.ok()) << server.error();
  ScrapeSettings s = youtube_settings((*server)->base_url());
  auto client = make_scrape_client(s);
  ASSERT_TRUE(client.ok());
  testing::internal::CaptureStdout();
  for (const char* name : {"a b", "x/y", "@", "", "ok?x=1"})
    EXPECT_EQ(fetch_youtube_avatar(*client, s, name), std::nullopt) << name;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE((*server)->requests().empty());

  testing::internal::CaptureStdout();
  EXPECT_EQ(fetch_youtube_avatar(*client, s, "@@ok.name"), std::nullopt);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[RH AVATAR] YouTube ok.name html_len=52 has_og=false has_avatar_json=true "
            "consent=true\n");
  ASSERT_EQ((*server)->requests().size(), 1u);

  // Pages that cannot be fetched: each candidate logs its error, then the channel is unknown.
  s.youtube_web = "http://127.0.0.1:1";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(scrape_youtube(s, "gone").empty());
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[RH YT] HTTP error for http://127.0.0.1:1/user/gone?hl=en: "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[RH YT] Could not find channel ID for gone\n"), std::string::npos);
}

TEST(YouTubeEndToEnd, FeedFallbackAndAvatars) {
  const std::string feed_id = "UCchannelfeedok0000000000";
  const std::string fall_id = "UCchannelfallback00000000";
  auto server = test::FixtureServer::start(Json::array({
      {{"path", "/@chan/videos"}, {"query", "hl=en"}, {"bodyFile", "youtube/channel.html"}},
      {{"path", "/@chan"}, {"query", "hl=en"}, {"bodyFile", "youtube/channel.html"}},
      {{"path", "/feeds/videos.xml"},
       {"query", "channel_id=" + feed_id},
       {"bodyFile", "youtube/feed.xml"}},
      {{"path", "/@fall/videos"},
       {"query", "hl=en"},
       {"bodyFile", "youtube/channel_fallback.html"}},
      {{"path", "/@fall"}, {"query", "hl=en"}, {"bodyFile", "youtube/avatar_only.html"}},
      {{"path", "/feeds/videos.xml"}, {"query", "channel_id=" + fall_id}, {"status", 404}},
  }));
  ASSERT_TRUE(server.ok()) << server.error();
  const std::string base = (*server)->base_url();
  test::RhCallSession session(Json{{"youtubeWeb", base},
                                   {"youtubeThumbs", "https://thumbs.test"},
                                   {"blockPrivateAddresses", false},
                                   {"scrapeTimeoutMs", 10000}});

  Json feed = session.scrape("YouTube", "@chan", "yt-feed");
  EXPECT_EQ(feed["status"], "ok");
  ASSERT_EQ(feed["posts"].size(), 10u);
  for (const Json& post : feed["posts"])
    EXPECT_EQ(post["authorAvatar"], "https://yt3.example/chan=s900");
  EXPECT_EQ(feed["posts"][0]["id"], "yt-@chan-0");
  EXPECT_EQ(feed["posts"][0]["body"], "Video 0 & more");

  Json fall = session.scrape("YouTube", "fall", "yt-fall");
  EXPECT_EQ(fall["status"], "ok");
  ASSERT_EQ(fall["posts"].size(), 3u);
  EXPECT_EQ(fall["posts"][0]["permalink"], base + "/watch?v=lockA");
  EXPECT_EQ(fall["posts"][1]["body"], "Renderer video B");
  for (const Json& post : fall["posts"])
    EXPECT_EQ(post["authorAvatar"], "https://yt3.example/fall=s88?a=1&b=2");

  // No channel: no posts, no avatar step; the name went out as one encoded segment.
  Json none = session.scrape("YouTube", "a b/x", "yt-none");
  EXPECT_EQ(none["status"], "ok");
  EXPECT_TRUE(none["posts"].empty());
  session.finish();

  const std::string err = session.err();
  EXPECT_NE(err.find("[RH YT] Parsed 10 videos from RSS\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[RH AVATAR] YouTube @chan → Some(\"https://yt3.example/chan=s900\")\n"),
            std::string::npos);
  EXPECT_NE(err.find("[RH YT] RSS fetch error: "), std::string::npos) << err;
  EXPECT_NE(err.find("[RH YT] RSS empty, parsed 3 videos from channel page\n"), std::string::npos);
  EXPECT_NE(err.find("[RH YT] Could not find channel ID for a b/x\n"), std::string::npos);
  EXPECT_EQ(err.find("[RH AVATAR] YouTube a b/x"), std::string::npos);

  int avatar_requests = 0;
  std::vector<std::string> none_paths;
  for (const Json& request : (*server)->requests()) {
    const std::string path = request["path"];
    if (path.find("a%20b") != std::string::npos) none_paths.push_back(path);
    if (request["query"] == "hl=en" && (path == "/@chan" || path == "/@fall")) {
      ++avatar_requests;
      auto cookie = test::FixtureServer::header(request, "Cookie");
      auto language = test::FixtureServer::header(request, "Accept-Language");
      EXPECT_EQ(cookie, "CONSENT=YES+1; SOCS=CAI");
      EXPECT_EQ(language, "en-US,en;q=0.9");
    }
    EXPECT_EQ(path.find("thumbs"), std::string::npos);
  }
  EXPECT_EQ(avatar_requests, 2);
  EXPECT_EQ(none_paths, (std::vector<std::string>{"/@a%20b%2Fx/videos", "/@a%20b%2Fx",
                                                  "/c/a%20b%2Fx", "/user/a%20b%2Fx"}));
}

}  // namespace
}  // namespace rh::scrape
