// Bluesky: the API's answers read into posts and an avatar, and names refused without a
// request.
#include "scrape/bluesky/bluesky.h"

#include <gtest/gtest.h>

#include "scrape/bluesky/api_answers.h"
#include "scrape/fixture_file.h"

namespace rh::scrape {
namespace {

std::string fixture(const std::string& name) {
  return test::fixture("bluesky/" + name);
}

// The web host is a made-up one, so the permalinks expected below show that it is taken from the
// settings.
ScrapeSettings test_settings() {
  ScrapeSettings s;
  s.bluesky_web = "https://web.test";
  return s;
}

// The parser logs its post count to stdout, so the output is captured and checked along with the
// posts. Each post depends on a different fallback.
TEST(Bluesky, FeedPosts) {
  testing::internal::CaptureStdout();
  ScrapeOutcome out =
      parse_bluesky_feed(fixture("feed.json"), "alice.example.com", test_settings());
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("[RH BSKY] alice.example.com → 3 posts\n"), std::string::npos) << log;
  EXPECT_EQ(out.status, ScrapeStatus::Ok);
  ASSERT_EQ(out.posts.size(), 3u);

  // Compares the whole object, so adding, renaming or dropping a key in the post fails here; the
  // later posts are checked field by field.
  EXPECT_EQ(out.posts[0],
            (Json{{"id", "bsky-3kpinned"},
                  {"body", "Pinned hello"},
                  {"imageUrl", nullptr},
                  {"permalink", "https://web.test/profile/alice.example.com/post/3kpinned"},
                  {"publishedAt", "2024-05-01T10:00:00.000Z"},
                  {"tsUnknown", false}}));
  // Picture without text: kept with an empty body; time from indexedAt.
  EXPECT_EQ(out.posts[1]["id"], "bsky-3kimage");
  EXPECT_EQ(out.posts[1]["body"], "");
  EXPECT_EQ(out.posts[1]["imageUrl"], "https://cdn.example/full.jpg");
  EXPECT_EQ(out.posts[1]["publishedAt"], "2024-04-30T08:00:00.000Z");
  // No time; the page's malformed author handle falls back to the requested one.
  EXPECT_EQ(out.posts[2]["id"], "bsky-3knotime");
  // The surrounding spaces stay: the body is not trimmed.
  EXPECT_EQ(out.posts[2]["body"], "  No time  ");
  // A missing time shows up twice, as a null publishedAt and as tsUnknown set to true.
  EXPECT_EQ(out.posts[2]["publishedAt"], nullptr);
  EXPECT_EQ(out.posts[2]["tsUnknown"], true);
  EXPECT_EQ(out.posts[2]["permalink"], "https://web.test/profile/alice.example.com/post/3knotime");
}

// Eleven entries, k0 to k10, go in. The last one kept is k9, so the cap keeps the first ten in
// feed order. The id is "bsky-" plus the last segment of the uri.
TEST(Bluesky, AtMostTenPosts) {
  Json feed = Json::array();
  for (int i = 0; i < 11; ++i)
    feed.push_back({{"post",
                     {{"uri", "at://x/app.bsky.feed.post/k" + std::to_string(i)},
                      {"record", {{"text", "post " + std::to_string(i)}}}}}});
  testing::internal::CaptureStdout();
  ScrapeOutcome out = parse_bluesky_feed(Json{{"feed", feed}}.dump(), "h", test_settings());
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(out.posts.size(), 10u);
  EXPECT_EQ(out.posts.back()["id"], "bsky-k9");
}

// The $type picks where the picture is looked for, and image embeds match with or without the
// #view suffix. The full size wins over the thumbnail, but a fullsize that is not a string gives
// no image instead of falling back to thumb. For recordWithMedia the nested media embed is
// resolved in the same way, so its video thumbnail "vm" comes out. Without a $type, even a
// well-formed images list is ignored.
TEST(Bluesky, EmbedImages) {
  struct {
    Json embed;
    std::optional<std::string> image;
  } cases[] = {
      {{{"$type", "app.bsky.embed.images"}, {"images", {{{"thumb", "t"}}}}}, "t"},
      {{{"$type", "app.bsky.embed.images#view"}, {"images", {{{"thumb", "t"}, {"fullsize", "f"}}}}},
       "f"},
      {{{"$type", "app.bsky.embed.images"}, {"images", {{{"thumb", "t"}, {"fullsize", 5}}}}},
       std::nullopt},
      {{{"$type", "app.bsky.embed.images"}, {"images", Json::array()}}, std::nullopt},
      {{{"$type", "app.bsky.embed.images"}, {"images", {"x"}}}, std::nullopt},
      {{{"$type", "app.bsky.embed.video#view"}, {"thumbnail", "v"}}, "v"},
      {{{"$type", "app.bsky.embed.external#view"}, {"external", {{"thumb", "e"}}}}, "e"},
      {{{"$type", "app.bsky.embed.recordWithMedia#view"},
        {"media", {{"$type", "app.bsky.embed.video#view"}, {"thumbnail", "vm"}}}},
       "vm"},
      {{{"$type", "app.bsky.embed.record#view"}, {"record", {{"uri", "at://q"}}}}, std::nullopt},
      {{{"images", {{{"thumb", "t"}}}}}, std::nullopt},
      {Json("app.bsky.embed.images"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(bsky_embed_image(c.embed), c.image) << c.embed.dump();
}

// The time passed in wins, and indexedAt is used only when there is none and it is a string.
// Values go through unchanged, without a date check, and a post that is not an object gives no
// time.
TEST(Bluesky, PostTime) {
  Json post{{"indexedAt", "i"}};
  EXPECT_EQ(bsky_post_time(std::string("c"), post), "c");
  EXPECT_EQ(bsky_post_time(std::nullopt, post), "i");
  EXPECT_EQ(bsky_post_time(std::nullopt, Json{{"indexedAt", 5}}), std::nullopt);
  EXPECT_EQ(bsky_post_time(std::nullopt, Json::array()), std::nullopt);
}

// A body that is broken, wrongly shaped or nested 100000 levels deep must neither throw nor crash.
// It reads as a feed without posts, and the status stays Ok, so callers cannot tell it from an
// empty account by status.
TEST(Bluesky, HostileBodiesGiveAnEmptyOk) {
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  std::string cases[] = {
      "",
      "{\"feed\": [",
      "\xff\xfe{\"feed\": []}",
      deep,
      "{\"feed\": " + deep + "}",
      "[1, 2]",
      "{\"feed\": {}}",
      "{\"feed\": [{\"post\": {\"uri\": 5}}, {\"post\": [1]}, {\"post\": null}]}",
  };
  for (const std::string& body : cases) {
    // GoogleTest allows one capture per stream at a time, so both must be closed again before the
    // next body starts.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ScrapeOutcome out = parse_bluesky_feed(body, "h", test_settings());
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // Only the first 40 characters are printed, since the nested bodies run to 200000.
    EXPECT_TRUE(out.posts.empty()) << body.substr(0, 40);
    EXPECT_EQ(out.status, ScrapeStatus::Ok);
  }
}

// One bad byte costs only itself: the post survives and the byte becomes U+FFFD, which is EF BF BD
// in UTF-8. The literals are split before the b because a hex escape would otherwise swallow it as
// another digit.
TEST(Bluesky, InvalidUtf8InsideTextBecomesReplacement) {
  std::string body =
      "{\"feed\": [{\"post\": {\"uri\": \"at://x/p/k1\", \"record\": {\"text\": \"a\xff"
      "b\"}}}]}";
  testing::internal::CaptureStdout();
  ScrapeOutcome out = parse_bluesky_feed(body, "h", test_settings());
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(out.posts.size(), 1u);
  EXPECT_EQ(out.posts[0]["body"],
            "a\xEF\xBF\xBD"
            "b");
}

// The avatar must be a string holding a web address, so an ftp link and a number give none. The
// cut-off "http" case fails as incomplete JSON, and the run of open braces must fail without
// crashing.
TEST(Bluesky, Avatar) {
  EXPECT_EQ(parse_bluesky_avatar(fixture("profile.json")), "https://cdn.example/avatar/alice.jpg");
  EXPECT_EQ(parse_bluesky_avatar("{\"avatar\": \"ftp://x\"}"), std::nullopt);
  EXPECT_EQ(parse_bluesky_avatar("{\"avatar\": 5}"), std::nullopt);
  EXPECT_EQ(parse_bluesky_avatar("{\"avatar\": \"http"), std::nullopt);
  EXPECT_EQ(parse_bluesky_avatar(std::string(100000, '{')), std::nullopt);
}

TEST(Bluesky, UnusableNamesAnswerNotFoundWithoutARequest) {
  ScrapeSettings s = test_settings();
  s.bluesky_api = "http://127.0.0.1:1";  // never contacted
  for (std::string name :
       std::vector<std::string>{"", "  ", "a b", "@", std::string(254, 'a'), "a/b"}) {
    testing::internal::CaptureStdout();
    ScrapeOutcome out = scrape_bluesky(s, name);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.status, ScrapeStatus::NotFound) << name;
    // The missing GET line in the log is what shows that the name was refused before a request was
    // made, so this check depends on the exact wording of that log line.
    EXPECT_EQ(log.find("[RH BSKY] GET"), std::string::npos);
  }
}

}  // namespace
}  // namespace rh::scrape
