/*
 * Checks the link preview helpers one by one and then enrich_link_previews, which works on whole
 * posts. A body is searched for a link, the text around the link is measured, the link is held
 * against the skip list, and the meta tags of a page give picture, title and description. The
 * cache functions take no cache object, so what they store outlives a test; the cache test
 * therefore clears it before and after. The last test passes only posts that must stay untouched
 * and judges the decisions by the lines logged to stderr.
 */
#include "og_metadata/link_preview.h"

#include <gtest/gtest.h>

namespace rh::og {
namespace {

using scrape::ScrapeSettings;

TEST(LinkPreview, BodyLink) {
  struct {
    std::string body;
    std::optional<std::string> link;
  } cases[] = {
      {"Read https://news.example/a.", "https://news.example/a"},
      {"(see https://news.example/a)", "https://news.example/a"},
      {"https://news.example/a);:,. more", "https://news.example/a"},
      {"x https://a.example/p\"quoted", "https://a.example/p"},
      {"x https://a.example/p<b>", "https://a.example/p"},
      {"x https://a.example/p\u00a0y", "https://a.example/p"},
      {"x https://a.example/p\u3000y", "https://a.example/p"},
      {"https://a.b/c", "https://a.b/c"},  // 13 bytes
      {"https://a.b/", std::nullopt},      // 12 bytes
      {"https://a.b/).", std::nullopt},
      {"http://plain.example/article", std::nullopt},
      {"no link", std::nullopt},
      {"https://x https://long.example/second", std::nullopt},  // only the first run counts
  };
  for (const auto& c : cases) EXPECT_EQ(find_body_link(c.body), c.link) << c.body;
}

TEST(LinkPreview, StrippedLength) {
  EXPECT_EQ(stripped_length("https://news.example/a"), 0u);
  // The run takes its final dot along, and both spaces around it stay, which gives 2 + 2 + 3 = 7.
  EXPECT_EQ(stripped_length("  Hi https://x.example/a. and https://y  "), 7u);  // "Hi  and"
  // Three letters of two bytes each count as 3, so the measure is characters and not bytes.
  EXPECT_EQ(stripped_length("čšž https://a"), 3u);
  // The space before the link is trimmed too, so the result is 39 and not 40.
  EXPECT_EQ(stripped_length(std::string(39, 'a') + " https://news.example/a"), 39u);
}

// Two things make an address skipped: a marker for its site, or a media or document ending on its
// path. Both ignore case. The ending needs its dot, so "/jpg" passes, and the query takes no part:
// "pic.JPG?size=2" is skipped while "article?img=a.png" is not.
TEST(LinkPreview, SkipList) {
  ScrapeSettings s;
  struct {
    std::string url;
    bool skip;
  } cases[] = {
      {"https://www.facebook.com/page", true},
      {"https://fb.me/x", true},
      {"https://WWW.Instagram.COM/p/1", true},
      {"https://t.co/abc", true},
      {"https://x.com/someone", true},
      {"https://scontent.fbcdn.net/a.jpg", true},
      {"https://news.example/pic.JPG?size=2", true},
      {"https://news.example/doc.pdf", true},
      {"https://news.example/clip.mov", true},
      {"https://news.example/jpg", false},
      {"https://news.example/article?img=a.png", false},
      {"https://news.example/article", false},
      {"https://t.com/x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(should_skip_preview_url(c.url, s), c.skip) << c.url;
  // The setting replaces the built-in markers and does not add to them, so facebook.com passes
  // once the list holds only news.example.
  s.preview_skip_markers = {"news.example"};
  EXPECT_TRUE(should_skip_preview_url("https://news.example/article", s));
  EXPECT_FALSE(should_skip_preview_url("https://www.facebook.com/page", s));
}

// The content attribute may stand on either side of the key, and both kinds of quotes work.
// Entities are decoded so that "&amp;lt;" first becomes "&lt;" and then "<". An entity the decoder
// does not know, such as "&eacute;", stays as written, and outer spaces are kept.
TEST(LinkPreview, MetaTags) {
  struct {
    std::string html;
    // Looked for as the value of property and of name, whatever the prefix: og:title is also found
    // under name. The surrounding "<meta" is not required.
    std::string key;
    // Empty when the tag has no content attribute or when the quote around its value never closes.
    std::optional<std::string> value;
  } cases[] = {
      {R"(<meta property="og:title" content="Hello">)", "og:title", "Hello"},
      {R"(<meta content="Before" property="og:title">)", "og:title", "Before"},
      {R"(<meta name="twitter:title" content="Tw">)", "twitter:title", "Tw"},
      {R"(<meta property='og:title' content='Single'>)", "og:title", "Single"},
      {R"(<meta property="og:title" content='Mixed'>)", "og:title", "Mixed"},
      {R"(<meta property="og:title" content="Tom &amp; Jerry">)", "og:title", "Tom & Jerry"},
      {R"(<meta property="og:title" content="a &amp;lt; b">)", "og:title", "a < b"},
      {R"(<meta property="og:title" content="&#39;q&apos; &#x2F; &quot;x&quot;&#xA;">)", "og:title",
       "'q' / \"x\"\n"},
      {R"(<meta property="og:title" content="&eacute;">)", "og:title", "&eacute;"},
      {R"(<meta property="og:title" content="  spaced  ">)", "og:title", "  spaced  "},
      {R"(<meta property="og:title">)", "og:title", std::nullopt},
      {R"(<meta property="og:title" content="unterminated>)", "og:title", std::nullopt},
      // Only the first occurrence of a marker counts; then the next marker is tried.
      {R"(<meta property="og:title"><meta name="og:title" content="Second">)", "og:title",
       "Second"},
      {R"(property="og:title" content="no tag")", "og:title", "no tag"},
      {R"(<meta property="og:image" content="x">)", "og:title", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_og_meta(c.html, c.key), c.value) << c.html;
}

// Each field is chosen on its own, so one preview can mix og and twitter tags.
TEST(LinkPreview, PreviewReading) {
  LinkPreview p = read_link_preview(
      R"(<meta property="og:image" content="/relative.png">)"
      R"(<meta name="twitter:image" content="https://cdn.example/t.png">)"
      R"(<meta name="twitter:title" content="T"><meta property="og:description" content="D">)");
  // The og:image is a relative address and therefore unusable, so twitter:image supplies the
  // picture.
  EXPECT_EQ(p.image, "https://cdn.example/t.png");
  EXPECT_EQ(p.title, "T");
  EXPECT_EQ(p.description, "D");
  // The raw string needs the delimiter x because the text itself contains a closing parenthesis
  // followed by a quote, which would end a plain R"( literal early.
  LinkPreview q =
      read_link_preview(R"x(<meta property="og:image" content="javascript:alert(1)">)x");
  EXPECT_EQ(q.image, std::nullopt);
  // The scheme is compared without regard to case, but the address is returned as it was written.
  EXPECT_EQ(read_link_preview(R"(<meta property="og:image" content="HTTPS://A.example/x">)").image,
            "HTTPS://A.example/x");
}

TEST(LinkPreview, CacheIsCappedOldestFirst) {
  preview_cache_clear();
  // Five entries go in under a cap of 3, so 0 and 1 are pushed out and 2, 3 and 4 remain. The cap
  // is passed with each store and is not a property of the cache.
  for (int i = 0; i < 5; ++i)
    preview_cache_store("https://p/" + std::to_string(i), LinkPreview{std::nullopt, "t", {}}, 3);
  EXPECT_EQ(preview_cache_size(), 3u);
  EXPECT_FALSE(preview_cache_lookup("https://p/0"));
  EXPECT_FALSE(preview_cache_lookup("https://p/1"));
  // Stops the test here if the entry is gone, since the next line dereferences the result.
  ASSERT_TRUE(preview_cache_lookup("https://p/4"));
  EXPECT_EQ(preview_cache_lookup("https://p/4")->title, "t");
  // Replacing an entry keeps the size.
  preview_cache_store("https://p/4", LinkPreview{"https://img", {}, {}}, 3);
  EXPECT_EQ(preview_cache_size(), 3u);
  EXPECT_EQ(preview_cache_lookup("https://p/4")->image, "https://img");
  preview_cache_store("https://p/9", LinkPreview{}, 0);  // a cap of 0 keeps nothing
  EXPECT_FALSE(preview_cache_lookup("https://p/9"));
  preview_cache_clear();
}

// Each post has its own reason to be left alone: no link, a skipped site, a picture ending, an
// image already present, not an object, and a body that is not text. The last two also show that
// malformed posts do not throw.
TEST(LinkPreview, PostsWithoutALinkOrWithASkippedLinkAreLeftAlone) {
  ScrapeSettings s;
  std::vector<scrape::ScrapedPost> posts = {
      Json{{"body", "Just words, no link at all"}},
      Json{{"body", "https://www.facebook.com/some/page"}},
      Json{{"body", "see https://news.example/photo.JPG?x=1"}},
      Json{{"body", std::string(40, 'w') + " https://news.example/a"}, {"imageUrl", "https://i"}},
      Json("not an object"),
      Json{{"body", 5}, {"externalUrl", ""}},
  };
  // The posts are changed in place, so a copy is needed to compare with.
  std::vector<scrape::ScrapedPost> before = posts;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  enrich_link_previews(posts, s);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(posts, before);
  EXPECT_EQ(out, "");  // no fetch, no cache look-up
  // The body has 26 characters and no link, so it counts as junk, but there is no address to fetch
  // a preview from.
  EXPECT_NE(err.find("[RH OG DEBUG] post #0 has_image=false body_is_junk=true stripped_len=26 "
                     "skip_url=false extracted_url=None body_first_80=\"Just words, no link at "
                     "all\"\n"),
            std::string::npos)
      << err;
  // The body is nothing but its link, which leaves a length of 0; the link is found, yet its site
  // is on the skip list.
  EXPECT_NE(err.find("[RH OG DEBUG] post #1 has_image=false body_is_junk=true stripped_len=0 "
                     "skip_url=true extracted_url=Some(\"https://www.facebook.com/some/page\")"),
            std::string::npos)
      << err;
  // The 40 letters left after removing the link are enough for the body not to be junk, and
  // imageUrl sets has_image.
  EXPECT_NE(err.find("post #3 has_image=true body_is_junk=false stripped_len=40"),
            std::string::npos);
}

}  // namespace
}  // namespace rh::og
