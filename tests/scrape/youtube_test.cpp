// The YouTube scraper: small channel pages, the avatar lookup's handle rule, and the whole
// road through rh-call (feed, page-data fallback, avatars).
#include "scrape/youtube/youtube.h"

#include <gtest/gtest.h>

#include "scrape/rh_call_session.h"
#include "scrape/worker.h"
#include "scrape/youtube/avatar.h"
#include "scrape/youtube_settings.h"
#include "support/fixture_server.h"

namespace rh::scrape {
namespace {

// The two channel pages differ in length alone: 4999 bytes are skipped although the page names the
// channel, 5000 bytes are read. The log lines are matched word for word, so a change of wording in
// the scraper breaks these checks.
TEST(YouTube, SmallPagesAreSkipped) {
  const std::string id = "UCabcdefghij0123456789";
  const std::string head = "<meta itemprop=\"channelId\" content=\"" + id + "\">";
  // The head is 60 characters, so page(4999) adds 4939 spaces. A size below the head's would wrap
  // the unsigned subtraction and ask for an enormous string.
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
  // The skipped page leads to an unknown channel because the other candidate addresses have no
  // route here.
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

  // GoogleTest allows one capture per stream at a time, so the earlier pair has to be read, and
  // thereby ended, before this one starts.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Here the id is found, the feed answers 404 and the scraper falls back to the channel page,
  // which holds no videos. The result is as empty as above, so only the log lines tell the two
  // roads apart.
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
  // Without its sign, "@" is as empty as "". A space, a slash and a question mark are refused too,
  // before a log line or a request is made, as the two checks after the loop show.
  for (const char* name : {"a b", "x/y", "@", "", "ok?x=1"})
    EXPECT_EQ(fetch_youtube_avatar(*client, s, name), std::nullopt) << name;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE((*server)->requests().empty());

  testing::internal::CaptureStdout();
  // Both signs are stripped, so the request goes to /@ok.name. The 52-byte body holds the quoted
  // word avatar and a consent.youtube.com link, which set the two flags, but no picture address.
  // The answer is still nothing: has_avatar_json does not mean that an avatar was found.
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
  // The text is not needed, but the capture must be ended or stdout stays swallowed.
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  // /user/ is the last of the four candidates, so its error shows that the failures before it did
  // not stop the search.
  EXPECT_NE(err.find("[RH YT] HTTP error for http://127.0.0.1:1/user/gone?hl=en: "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[RH YT] Could not find channel ID for gone\n"), std::string::npos);
}

TEST(YouTubeEndToEnd, FeedFallbackAndAvatars) {
  // The feed is asked for by channel id, so these two must equal the ids in the served channel
  // pages; otherwise neither feed route matches.
  const std::string feed_id = "UCchannelfeedok0000000000";
  const std::string fall_id = "UCchannelfallback00000000";
  // /@chan/videos serves the channel lookup and /@chan the avatar step, so both are needed though
  // they share a body. The two feed routes have the same path and are told apart by their query.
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
  // The post id keeps the name as it was given, @ included, while the request path has a single @.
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

  // One text covers all three scrapes. Lines that the in-process tests read from stdout, such as
  // the RSS empty one, are looked for in err here.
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
    // /@chan is also the second candidate of the channel lookup, but the first, /@chan/videos, has
    // already succeeded. A count of 2 therefore means one avatar request per channel, however many
    // posts it has.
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
  // The candidates are tried in this order. The space becomes %20 and the slash %2F, so "a b/x"
  // stays one path segment; a bare slash would address a different page.
  EXPECT_EQ(none_paths, (std::vector<std::string>{"/@a%20b%2Fx/videos", "/@a%20b%2Fx",
                                                  "/c/a%20b%2Fx", "/user/a%20b%2Fx"}));
}

}  // namespace
}  // namespace rh::scrape
