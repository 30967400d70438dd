// Facebook's basic-HTML pages: post keys, junk texts, block pictures, links and times, the
// two ways a page is cut into blocks, and markup that once sent the block walk in circles.
#include "scrape/facebook/basic_page.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "scrape/fixture_file.h"
#include "scrape/text/text.h"

namespace rh::scrape::facebook {
namespace {

// The test:: qualifier is needed: an unqualified call would find this function itself and recurse
// without end.
std::string fixture(const std::string& name) {
  return test::fixture("facebook/" + name);
}

// The two hosts differ, so an expected link shows whether an address was moved from the basic site
// to the full one. Both end in .test, a reserved name that no real site can have. Every other
// field keeps its default.
ScrapeSettings settings() {
  ScrapeSettings s;
  s.facebook_basic_web = "https://basic.fb.test";
  s.facebook_web = "https://www.fb.test";
  return s;
}

// Texts come out in page order, so comparing with a list checks the order of the posts as well as
// their wording.
std::vector<std::string> bodies(const PagePosts& page) {
  std::vector<std::string> out;
  for (const ScrapedPost& post : page.posts) out.push_back(post["body"].get<std::string>());
  return out;
}

// The key drops white space, the no-break space included, and lower-cases the rest. The last row
// shows that the cut comes after lower-casing: U+0130 becomes an i and a combining dot, two
// characters, so behind 79 letters only the i still fits into 80 and the dot and the x are lost.
TEST(FacebookBasic, PostTextKey) {
  struct {
    std::string text;
    std::string key;
  } cases[] = {
      {"Hello World", "helloworld"},
      {" HELLO\t\nworld\u00a0 ", "helloworld"},
      {"", ""},
      {"\u00c9T\u00c9 \u0130stanbul", "\u00e9t\u00e9i\u0307stanbul"},  // full mappings
      {"\u03a3\u039f\u03a3", "\u03c3\u03bf\u03c3"},  // each sigma lower-cased on its own
      {std::string(100, 'A'), std::string(80, 'a')},
      {std::string(79, 'a') + "\u0130x", std::string(79, 'a') + "i"},  // 80 characters
  };
  // EXPECT lets the loop go on after a failure, and the streamed text names the row that failed.
  for (const auto& c : cases) EXPECT_EQ(post_text_key(c.text), c.key) << c.text;
}

// Two separate rules are at work. The first three rows are junk for a known phrase although they
// are full of letters. The digit and symbol rows are junk for being under 30 bytes without a
// letter: the row of stars is 22 bytes, as each star takes three. One letter, even outside ASCII,
// is enough to keep a short text from the second rule.
TEST(FacebookBasic, JunkTexts) {
  struct {
    std::string text;
    bool junk;
  } cases[] = {
      {"Log In to Facebook to see more", true},
      {"Stránka sa nenašla, skúste to znova", true},
      {"Read our Cookie Policy before you go", true},
      {"12.05.2024 - 14:00 / 16:30 ++", true},    // 29 bytes, no letter
      {"12.05.2024 - 14:00 / 16:30 +++", false},  // 30 bytes
      {"Concert tonight at eight o'clock", false},
      {"\u2605\u2605\u2605 10/10 \u2605\u2605", true},  // symbols and digits only
      {"\u010c\u00edslo 42", false},                    // a letter outside ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(is_junk_text(c.text), c.junk) << c.text;
}

// An address needs a web scheme, a known picture host and a picture extension, and some paths on
// those same hosts are still refused: emoji, static resources and small avatar pictures. Host and
// extension match in any case, but the address is returned in its own case with its entities
// decoded. An image that does not qualify is skipped and the search goes on, as the row with two
// images shows.
TEST(FacebookBasic, BlockPicture) {
  const ScrapeSettings s = settings();
  struct {
    std::string block;
    std::optional<std::string> image;
  } cases[] = {
      {R"(<img src="https://scontent.xx.fbcdn.net/v/t39.30808-6/1_2_n.jpg?a=1&amp;b=2">)",
       "https://scontent.xx.fbcdn.net/v/t39.30808-6/1_2_n.jpg?a=1&b=2"},
      {R"(<img src="https://external.fbcdn.net/anim.GIF">)", "https://external.fbcdn.net/anim.GIF"},
      {R"(<img src="https://scontent.fbcdn.net/images/emoji.php/v9/1f600.png">)", std::nullopt},
      {R"(<img src="https://static.xx.fbcdn.net/rsrc.php/v3/x.png">)", std::nullopt},
      {R"(<img src="https://scontent.fbcdn.net/v/t39.30808-1/avatar.jpg">)", std::nullopt},
      {R"(<img src="https://elsewhere.example/photo.jpg">)", std::nullopt},
      {R"(<img src="https://scontent.fbcdn.net/v/doc.pdf">)", std::nullopt},
      // Only web addresses become pictures.
      {R"x(<img src="javascript:alert('scontent.jpg')">)x", std::nullopt},
      {R"(<img src="data:image/png;base64,scontent.png">)", std::nullopt},
      {R"(<img src="//scontent.fbcdn.net/v/1_2_n.jpg">)", std::nullopt},
      {R"(<img src="x"><img src="HTTPS://SCONTENT.FBCDN.NET/V/1.JPG">)",
       "HTTPS://SCONTENT.FBCDN.NET/V/1.JPG"},
      {R"(<img src="https://scontent.fbcdn.net/v/1.jpg)", std::nullopt},  // never closed
  };
  // Comparing optionals keeps "no picture" apart from an empty address, which would be a wrong
  // result here.
  for (const auto& c : cases) EXPECT_EQ(basic_block_image(c.block, s), c.image) << c.block;
}

TEST(FacebookBasic, BlockPermalink) {
  const ScrapeSettings s = settings();
  // What the rows without a usable link must return.
  const std::string profile = "https://www.fb.test/lib";
  struct {
    std::string block;
    std::string variant;
    std::string link;
  } cases[] = {
      {R"(<a href="https://basic.fb.test/lib/posts/1?x=1&amp;y=basic.fb.test">)", "lib",
       "https://www.fb.test/lib/posts/1?x=1&y=www.fb.test"},
      {R"(<a href="/lib/photos/a.1/2/">)", "lib", "https://www.fb.test/lib/photos/a.1/2/"},
      {R"(<a href="/story.php?story_fbid=3&amp;id=4">)", "lib",
       "https://www.fb.test/story.php?story_fbid=3&id=4"},
      {R"(<a href="/permalink.php?story_fbid=5">)", "lib",
       "https://www.fb.test/permalink.php?story_fbid=5"},
      // A non-ASCII handle appears percent-encoded in links.
      {R"(<a href="/%C4%BDubo/posts/6">)", "\u013dubo", "https://www.fb.test/%C4%BDubo/posts/6"},
      // The link marker must stand within 150 bytes before the pattern.
      {"<a href=\"/a\">" + std::string(150, 'x') + "/lib/posts/7", "lib", profile},
      {R"(<a href="">/lib/posts/8)", "lib", profile},
      {R"(<a href="httpx://evil.example/lib/posts/9">)", "lib", profile},
      {R"(<a href="mailto:x/lib/posts/9">)", "lib", profile},
      {"no link at all", "lib", profile},
      // The fallback is the profile's address, the handle one encoded path segment.
      {"", "a b/c?d", "https://www.fb.test/a%20b%2Fc%3Fd"},
  };
  // The result is a plain string, not an optional: a block always gets some link, at worst the
  // profile's.
  for (const auto& c : cases)
    EXPECT_EQ(basic_block_permalink(c.block, c.variant, s), c.link) << c.block;
}

// The number must be above 1,000,000,000, and that value itself is refused. A creation time that
// is too small does not end the search: in the second row 999999999 is passed over and the publish
// time is taken. The quoted number and the bare key without JSON quotes show that the marker must
// match byte for byte.
TEST(FacebookBasic, BlockTime) {
  struct {
    std::string text;
    std::optional<std::uint64_t> time;
  } cases[] = {
      {R"({"creation_time":1700000000})", 1700000000},
      {R"({"creation_time":999999999,"publish_time":1700000001})", 1700000001},
      {R"({"creation_time":1000000000})", std::nullopt},
      {R"({"creation_time": 1700000000})", std::nullopt},           // digits must follow directly
      {R"({"creation_time":99999999999999999999})", std::nullopt},  // past 64 bits
      {R"({"publish_time":"1700000000"})", std::nullopt},
      {R"(creation_time=1700000000)", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(basic_block_time(c.text), c.time) << c.text;
  // Worked by hand: 1700000000 is 19,675 whole days of 86,400 seconds plus 80,000 seconds, which
  // is 22 h 13 min 20 s into 14 November 2023.
  EXPECT_EQ(post_time_text(1700000000), "2023-11-14T22:13:20.000Z");
  // Only the length can be compared, because the text depends on the clock. The form used in the
  // line above is 24 bytes long.
  EXPECT_EQ(post_time_text(UINT64_MAX).size(), 24u);  // past year 9999: the scrape's time
}

// An ad shows itself in the opening tag, in any case, or by a label in the block. The label has to
// stand alone: "Sponsored by" runs on and stays as ordinary text. Of what is left, button and
// counter texts are dropped, and a body needs at least 15 bytes, so a block with nothing but
// buttons gives no post.
TEST(FacebookBasic, Blocks) {
  const ScrapeSettings s = settings();
  // With " Like Reply 5 min" behind it the last row's text is 77 bytes, long enough for the tail
  // test, which then cuts it back to these 60.
  const std::string long_text(60, 'w');
  struct {
    std::string opening_tag;
    std::string block;
    std::optional<std::string> body;
  } cases[] = {
      {"<article class=\"x\"", "<p>An ordinary post with enough text.</p>",
       "An ordinary post with enough text."},
      {"<article class=\"SponsoredUnit\"", "<p>An ordinary post with enough text.</p>",
       std::nullopt},
      {"<article data-x='{\"IS_SPONSORED\":TRUE}'", "<p>An ordinary post with enough text.</p>",
       std::nullopt},
      {"<article", "<span>Sponzorované</span><p>An ordinary post with enough text.</p>",
       std::nullopt},
      {"<article", "<span>RE\u212aLAMA</span><p>An ordinary post with enough text.</p>",
       std::nullopt},  // the Kelvin sign lower-cases to k
      {"<article", "<span>Sponsored by</span><p>An ordinary post with enough text.</p>",
       "Sponsored by An ordinary post with enough text."},
      {"<article", "<div>Like · Comment · Share</div>", std::nullopt},
      {"<article", "<p>Fifteen bytes!!</p>", "Fifteen bytes!!"},
      {"<article", "<p>Fourteen bytes</p>", std::nullopt},
      {"<article", "<p>Concert on Friday</p><p>See More</p><p>Comments: 12</p>",
       "Concert on Friday"},
      // The tail test needs 51 bytes: a 40-byte text keeps " Like Reply ".
      {"<article", "<p>Short comment text here Like Reply x</p>",
       "Short comment text here Like Reply x"},
      {"<article", "<p>" + long_text + " Like Reply 5 min</p>", long_text},
  };
  for (const auto& c : cases) {
    // Both are new for each row because several rows share one text. With a common key set the
    // second of them would be dropped as a duplicate and the row would test nothing.
    PagePosts page;
    std::unordered_set<std::string> keys;
    // The opening tag is passed apart from the block. Results are appended to the page, and the
    // key set remembers the texts already taken.
    parse_basic_block(c.block, c.opening_tag, "v", s, page, keys);
    if (!c.body) {
      EXPECT_TRUE(page.posts.empty()) << c.block;
      continue;
    }
    // ASSERT rather than EXPECT: indexing an empty vector on the next line would be undefined
    // behaviour.
    ASSERT_EQ(page.posts.size(), 1u) << c.block;
    EXPECT_EQ(page.posts[0]["body"], *c.body);
  }
}

// One block with everything in it is checked as a whole record, then a second one with nothing but
// text shows the fallback values.
TEST(FacebookBasic, PostRecord) {
  PagePosts page;
  std::unordered_set<std::string> keys;
  // The raw string holds line breaks between its elements, and the time sits in an attribute
  // rather than in text. The link's own words, "Full Story", must not reach the body.
  const std::string block = R"(<p>Reading room reopens &amp; grows</p>
    <img src="https://scontent.fbcdn.net/v/1_2_n.png"><a href="/lib/posts/9">Full Story</a>
    <abbr data-store='{"creation_time":1700000000}'></abbr>)";
  // The capture has to be closed by GetCapturedStdout before the test ends. It spans both calls
  // below, so the duplicate path is covered too.
  testing::internal::CaptureStdout();
  parse_basic_block(block, "<article", "lib", settings(), page, keys);
  // Case and spacing differ, but both texts give the key "readingroomreopens&grows", and the key
  // set is the one the first call filled.
  parse_basic_block("<p>READING room   reopens &amp; GROWS</p>", "<article", "lib", settings(),
                    page, keys);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // reading never writes
  ASSERT_EQ(page.posts.size(), 1u);                       // the second block has the same key
  // Comparing the whole object also catches a field that is missing or extra. The id ends in the
  // post's index in the page, counted from 0.
  EXPECT_EQ(page.posts[0], (Json{{"id", "fb-lib-0"},
                                 {"body", "Reading room reopens & grows"},
                                 {"imageUrl", "https://scontent.fbcdn.net/v/1_2_n.png"},
                                 {"videoThumbUrl", nullptr},
                                 {"permalink", "https://www.fb.test/lib/posts/9"},
                                 {"publishedAt", "2023-11-14T22:13:20.000Z"},
                                 {"tsUnknown", false}}));
  // Exactly one line: the duplicate block must leave no trace in the log either.
  EXPECT_EQ(
      page.log,
      (std::vector<std::string>{"[RH FB-mbasic] post 'Reading room reopens & grows…' → img=true"}));

  // 500 characters over the limit of 3,000. The block has neither time nor link, so the same call
  // also shows tsUnknown and the profile link.
  const std::string body(3500, 'b');
  parse_basic_block("<p>" + body + "</p>", "<article", "lib", settings(), page, keys);
  ASSERT_EQ(page.posts.size(), 2u);
  EXPECT_EQ(page.posts[1]["body"], std::string(3000, 'b'));
  EXPECT_EQ(page.posts[1]["tsUnknown"], true);
  EXPECT_EQ(page.posts[1]["permalink"], "https://www.fb.test/lib");
}

TEST(FacebookBasic, ArticlePass) {
  // The placeholders must be filled before parsing. The handle has to be the one passed to
  // parse_basic_page, and the basic host the one in settings(), or links would not be recognised
  // as the page's own.
  std::string page = fixture("basic_posts.html");
  page = replace_all(page, "@@HANDLE@@", "lib");
  page = replace_all(page, "@@NAME@@", "Town Library");
  page = replace_all(page, "@@BASIC@@", "https://basic.fb.test");
  page = replace_all(page, "@@IMG@@", "https://scontent.fbcdn.net");
  const PagePosts parsed = parse_basic_page(page, "lib", settings());
  EXPECT_EQ(bodies(parsed),
            (std::vector<std::string>{
                "Our reading room reopens on Monday with longer opening hours, a quiet study "
                "area & a new children's corner upstairs.",
                "Knižnica bude počas sviatkov zatvorená, vidíme sa opäť v pondelok ráno.",
                "Book club meets on Thursday: this month we read a novel about the sea."}));
  // The checks below index the first three posts, so the test must stop here if there are fewer.
  ASSERT_EQ(parsed.posts.size(), 3u);
  EXPECT_EQ(parsed.posts[0]["id"], "fb-lib-0");
  EXPECT_EQ(parsed.posts[0]["permalink"], "https://www.fb.test/lib/posts/1001?refid=17");
  EXPECT_EQ(parsed.posts[0]["imageUrl"],
            "https://scontent.fbcdn.net/v/t39.30808-6/4001_5001_n.jpg?stp=dst-jpg&_nc_cat=1");
  EXPECT_EQ(parsed.posts[0]["publishedAt"], "2023-11-14T22:13:20.000Z");
  EXPECT_EQ(parsed.posts[1]["permalink"], "https://www.fb.test/story.php?story_fbid=1002&id=42");
  EXPECT_EQ(parsed.posts[1]["imageUrl"], nullptr);  // a script address is no picture
  // 100,000 seconds after the first post's time, that is 1700100000.
  EXPECT_EQ(parsed.posts[1]["publishedAt"], "2023-11-16T02:00:00.000Z");
  EXPECT_EQ(parsed.posts[2]["id"], "fb-lib-2");
  EXPECT_EQ(parsed.posts[2]["permalink"], "https://www.fb.test/lib/photos/a.77/1003/");
  // No time was found for this post, so only the flag is compared and not publishedAt.
  EXPECT_EQ(parsed.posts[2]["tsUnknown"], true);
  // That this line is the last one shows that no data-ft pass followed. Three posts from articles
  // are enough; the next test has a single one, and there the second pass runs.
  EXPECT_EQ(parsed.log.back(), "[RH FB-mbasic] After <article> pass: 3 posts");
}

TEST(FacebookBasic, DataFtPassAddsToOneArticlePost) {
  std::string page = replace_all(fixture("basic_data_ft.html"), "@@HANDLE@@", "lib");
  // Both passes fill one PagePosts, so ids count on across them: the third post is fb-lib-2
  // although the data-ft pass found it.
  const PagePosts parsed = parse_basic_page(page, "lib", settings());
  // The data-ft copy of the article's post is the same post: one post per key.
  EXPECT_EQ(bodies(parsed),
            (std::vector<std::string>{"The one post of this page that an article element holds.",
                                      "Summer reading list is out: twelve books for every age.",
                                      "Volunteers wanted for the book fair on the main square."}));
  EXPECT_EQ(parsed.posts[1]["permalink"], "https://www.fb.test/lib/posts/2002");
  EXPECT_EQ(parsed.posts[2]["id"], "fb-lib-2");
  const auto& log = parsed.log;
  // The article line is no longer the last one once the second pass has run, so it is searched
  // for.
  EXPECT_NE(std::find(log.begin(), log.end(), "[RH FB-mbasic] After <article> pass: 1 posts"),
            log.end());
  EXPECT_EQ(log.back(), "[RH FB-mbasic] After data-ft pass: 3 posts");
}

TEST(FacebookBasic, DataFtWalkAlwaysMovesOn) {
  // Each page once made the walk step back to a </div> before the attribute it was at, or
  // stand still; now each ends, with the posts the markup really holds.
  const std::string post = "<p>A post that sits in its own data-ft division.</p>";
  // Each row gives the number of posts expected. The sizes lie just past the limits the names
  // speak of: 30,001 letters against 30,000 bytes, and 300 spaces which, with the start of the tag
  // itself, put the attribute more than 300 bytes behind it.
  struct {
    std::string name;
    std::string page;
    std::size_t posts;
  } cases[] = {
      {"closed div, then a span's data-ft", "<div>x</div><span data-ft=\"{}\">" + post + "</span>",
       0},
      {"closed div before each of many",
       [] {
         std::string p;
         // Every attribute here has a closed division right before it, so the trap is set 2,000
         // times in a row.
         for (int i = 0; i < 2000; ++i) p += "<div>x</div><i data-ft=\"1\">y</i>";
         return p;
       }(),
       0},
      {"data-ft in a div tag that never closes", "<div data-ft=\"{}\" " + std::string(400, 'a'), 0},
      {"div closed past the next data-ft",
       "<div data-ft=\"1\">" + post + "<div data-ft=\"2\">" + post + "</div>", 1},
      {"block longer than 30,000 bytes",
       "<div data-ft=\"1\"><p>" + std::string(30001, 'a') + "</p></div>", 0},
      {"div more than 300 bytes back",
       "<div " + std::string(300, ' ') + " data-ft=\"1\">" + post + "</div>", 0},
      {"a good block after the trap",
       "<div>x</div><b data-ft=\"{}\">z</b><div data-ft=\"{}\">" + post + "</div>", 1},
  };
  for (const auto& c : cases) {
    // A walk that stands still would hang here instead of failing a check, so that the call
    // returns is half of the test.
    const PagePosts parsed = parse_basic_page(c.page, "v", settings());
    EXPECT_EQ(parsed.posts.size(), c.posts) << c.name;
  }
}

TEST(FacebookBasic, TenPostsAtMost) {
  std::string page;
  // The number makes every text's key different, so the limit of ten stops the page and not the
  // duplicate check. Posts 10 and 11 are the ones left out.
  for (int i = 0; i < 12; ++i)
    page += "<article><p>Post number " + std::to_string(i) + " of a long page</p></article>";
  const PagePosts parsed = parse_basic_page(page, "v", settings());
  ASSERT_EQ(parsed.posts.size(), 10u);
  EXPECT_EQ(parsed.posts[9]["body"], "Post number 9 of a long page");
  EXPECT_EQ(parsed.log.back(), "[RH FB-mbasic] After <article> pass: 10 posts");
}

TEST(FacebookBasic, HostilePages) {
  struct {
    std::string name;
    std::string page;
  } cases[] = {
      {"unclosed article", "<article><p>" + std::string(100000, 'x')},
      {"article tag without its end", "<article " + std::string(100000, 'a')},
      {"nested articles", std::string(5000, '<') + "article>" + "</article>"},
      {"many data-ft without divs",
       [] {
         std::string p;
         // Nine bytes each, 180,000 in all, with no division to find. A search back to the page's
         // start for each attribute would grow with the square of the page.
         for (int i = 0; i < 20000; ++i) p += "data-ft=\"";
         return p;
       }()},
      {"invalid bytes", std::string("<article>\xff\xfe\xfd valid enough text here</article>")},
  };
  for (const auto& c : cases) {
    const PagePosts parsed = parse_basic_page(c.page, "v", settings());
    // The point is that parsing ends, so the count is only bounded. Whether the text between
    // invalid bytes becomes a post is left open.
    EXPECT_LE(parsed.posts.size(), 1u) << c.name;
  }
}

}  // namespace
}  // namespace rh::scrape::facebook
