// The profile page's post markers and Open Graph tags, read without a network.
#include "scrape/instagram/profile_page.h"

#include <gtest/gtest.h>

namespace rh::scrape::instagram {
namespace {

constexpr std::string_view kSite = "https://www.instagram.com";

std::string node(std::string_view code, std::string_view fields) {
  return R"({"node":{"shortcode":")" + std::string(code) + R"(",)" + std::string(fields) + "}}";
}

TEST(InstagramRawJsonValue, Cases) {
  const struct {
    std::string text;
    std::optional<std::string> want;
  } cases[] = {
      {R"(x"k":"https:\/\/a.test\/p.jpg"y)", R"(https:\/\/a.test\/p.jpg)"},
      {R"("k":"abc\"def" tail")", R"(abc\"def)"},  // an escaped quote never ends it
      {R"("k":"abcdef\\" tail")", R"(abcdef\\)"},  // an escaped backslash does not hide the end
      {R"("k":"abcde")", std::nullopt},            // shorter than 6 bytes
      {R"("k":""x")", std::nullopt},               // a quote at the start
      {R"("k":"abcdefgh)", std::nullopt},          // no end
      {R"("k":")" + std::string(2001, 'a') + "\"", std::nullopt},  // end past 2,000 bytes
      {R"("k":")" + std::string(1999, 'a') + "\"", std::string(1999, 'a')},
      {"nothing here", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = raw_json_value_after(c.text, R"("k":")");
    EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, c.want)
        << c.text.substr(0, 40);
  }
}

TEST(InstagramProfilePage, PostsFromMarkers) {
  const std::string page =
      "<script>" +
      node(
          "AbCdE1",
          R"("display_url":"https:\/\/cdn.test\/1.jpg?a=1\u0026b=2","edge_media_to_caption":{"edges":[{"node":{"text":"Hello \"you\" \ud83d\ude00"}}]})") +
      node("AbCdE1", R"("display_url":"https:\/\/cdn.test\/dup.jpg")") +
      node("Cap0nly", R"("caption":{"text":"only words"})") +
      node("Thumb01", R"("thumbnail_src":"https:\/\/cdn.test\/t.jpg")") + "</script>";
  auto posts = scan_profile_page(page, "some.user", kSite);
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[0]["id"], "ig-some.user-AbCdE1");
  EXPECT_EQ(posts[0]["imageUrl"], "https://cdn.test/1.jpg?a=1&b=2");
  EXPECT_EQ(posts[0]["body"], "Hello \"you\" \U0001F600");  // the escaped pair joins
  EXPECT_EQ(posts[0]["permalink"], "https://www.instagram.com/p/AbCdE1/");
  EXPECT_TRUE(posts[0]["videoUrl"].is_null());
  EXPECT_TRUE(posts[0]["videoThumbUrl"].is_null());
  // A shortcode decodes to a media id of 2012 or later only when long enough; these short
  // ones fall back to the time of the scrape.
  EXPECT_TRUE(posts[0]["publishedAt"].is_string());
  EXPECT_EQ(posts[1]["id"], "ig-some.user-Cap0nly");
  EXPECT_TRUE(posts[1]["imageUrl"].is_null());
  EXPECT_EQ(posts[1]["body"], "only words");
  EXPECT_EQ(posts[2]["imageUrl"], "https://cdn.test/t.jpg");
  EXPECT_EQ(posts[2]["body"], "");
}

TEST(InstagramProfilePage, EachPostKeepsItsOwnFields) {
  // The first post has neither picture nor caption: it must not borrow the next post's.
  // A bare reference list names a shortcode before its real post: the real post is kept.
  const std::string page = R"({"shortcode":"NoPic11"},{"shortcode":"Later22"})" +
                           node("NoPic22", R"("is_video":false)") +
                           node("Later22", R"("display_url":"https:\/\/cdn.test\/later.jpg")");
  auto posts = scan_profile_page(page, "u", kSite);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0]["id"], "ig-u-Later22");
  EXPECT_EQ(posts[0]["imageUrl"], "https://cdn.test/later.jpg");
}

TEST(InstagramProfilePage, ShortcodeLengthsAndLimits) {
  const std::string pic = R"("display_url":"https:\/\/cdn.test\/p.jpg")";
  std::string page = node("Abcd", pic) + node(std::string(31, 'b'), pic) +
                     node(std::string(30, 'c'), pic) + node("Abcde", pic);
  auto posts = scan_profile_page(page, "u", kSite);
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0]["id"], "ig-u-" + std::string(30, 'c'));
  EXPECT_EQ(posts[1]["id"], "ig-u-Abcde");

  std::string many;
  for (int i = 0; i < 12; ++i) many += node("Code" + std::to_string(10 + i), pic);
  EXPECT_EQ(scan_profile_page(many, "u", kSite).size(), 10u);

  const std::string long_caption =
      node("LongCap", R"("caption":{"text":")" + std::string(3001, 'x') + R"("})");
  auto cut = scan_profile_page(long_caption, "u", kSite);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0]["body"].get<std::string>().size(), 3000u);
  // A caption with no end within 5,000 bytes is no caption.
  const std::string endless = node("Endless", R"("caption":{"text":")" + std::string(6000, 'x'));
  EXPECT_TRUE(scan_profile_page(endless, "u", kSite).empty());
}

TEST(InstagramProfilePage, HostilePagesEndQuickly) {
  // Markers with no end, cut in the middle of a character, or nothing but markers.
  std::string markers;
  for (int i = 0; i < 100000; ++i) markers += R"("shortcode":")";
  EXPECT_TRUE(scan_profile_page(markers, "u", kSite).empty());
  EXPECT_TRUE(scan_profile_page(R"("shortcode":"Abcdef)", "u", kSite).empty());
  const std::string cut = node("Abcdef", R"("caption":{"text":"é)") + "\xC3";
  EXPECT_TRUE(scan_profile_page(cut, "u", kSite).empty());
}

TEST(InstagramOpenGraph, Cases) {
  const std::string profile = "https://www.instagram.com/u/";
  const struct {
    std::string head;
    bool post;
    std::string body;
    bool image;
  } cases[] = {
      {R"(<meta property="og:image" content="https://cdn.test/a.jpg"><meta property="og:description" content="Bio">)",
       true, "Bio", true},
      {R"(<meta property="og:title" content="Only a title">)", true, "Only a title", false},
      {R"(<meta property="og:description" content=""><meta property="og:title" content="T">)", true,
       "T", false},
      {R"(<meta property="og:image" content="https://cdn.test/a.jpg">)", true, "", true},
      {"<title>nothing</title>", false, "", false},
  };
  for (const auto& c : cases) {
    auto post = open_graph_post("<html><head>" + c.head + "</head></html>", "u", profile);
    ASSERT_EQ(post.has_value(), c.post) << c.head;
    if (!post) continue;
    EXPECT_EQ((*post)["id"], "ig-u-profile");
    EXPECT_EQ((*post)["body"], c.body);
    EXPECT_EQ((*post)["imageUrl"].is_string(), c.image);
    EXPECT_EQ((*post)["permalink"], profile);
    EXPECT_EQ((*post)["tsUnknown"], true);
  }
}

}  // namespace
}  // namespace rh::scrape::instagram
