// Facebook's full-site pages: post texts read out of page data by their key markers, and
// each post's picture, title, outbound link, post link and time from the text around it.
#include "scrape/facebook/page_data.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "scrape/text/text.h"

namespace rh::scrape::facebook {
namespace {

// The marker is added to the default ones rather than put in their place, so whatever those skip
// is still skipped.
ScrapeSettings settings() {
  ScrapeSettings s;
  s.facebook_web = "https://www.fb.test";
  // Links to the full site itself are never outbound links, as with the real site's host.
  s.preview_skip_markers.push_back("www.fb.test");
  return s;
}

PagePosts extract(const std::string& page, const std::optional<std::string>& avatar = {}) {
  return extract_facebook_posts(page, "lib", avatar, settings());
}

// A message text in page data, with what follows it; separated from the next by an empty
// message, as posts are on real pages.
std::string message(const std::string& text, const std::string& after = "",
                    const std::string& before = "") {
  // The text goes in as it is, so a caller writes JSON escapes itself. With before B, text T and
  // after A the result is an object holding B, the message T and A, then the empty message and a
  // comma. Because before and after are pasted in raw, B must end with its own comma and A begin
  // with one. The trailing comma lets messages be joined, and the whole need not be a valid JSON
  // document.
  return "{" + before + R"("message":{"text":")" + text + R"("})" + after +
         R"(},{"message":{"text":""}},)";
}

std::vector<std::string> bodies(const PagePosts& page) {
  std::vector<std::string> out;
  for (const ScrapedPost& post : page.posts) out.push_back(post["body"].get<std::string>());
  return out;
}

// 33 bytes, well over the 15 a text needs, so where a test gets no post from it the length is not
// the cause.
const std::string kText = "A post text long enough to be one";

TEST(FacebookPageData, EveryTextMarker) {
  // Several of the longer markers end in the plain message marker, so one text can be matched by
  // more than one of them. Each form must still give exactly one post.
  const std::string forms[] = {
      R"("message":{"text":")",
      R"("body":{"text":")",
      R"("description":{"text":")",
      R"("story":{"message":{"text":")",
      R"("attached_story":{"message":{"text":")",
      R"("creation_story":{"comet_sections":{"message":{"story":{"message":{"text":")",
      R"("comet_sections":{"content":{"story":{"message":{"text":")",
      R"("content":{"story":{"message":{"text":")",
  };
  for (const std::string& form : forms) {
    // The same two closing braces follow every form, so the deeper ones leave braces open. That
    // does no harm, because texts are found by their markers and not by parsing the page as JSON.
    const PagePosts parsed = extract("{" + form + kText + R"("}})");
    EXPECT_EQ(bodies(parsed), std::vector<std::string>{kText}) << form;
  }
  // Keys that only look alike give nothing.
  for (const std::string_view form : {R"("title":{"text":")", R"("message": {"text":")",
                                      R"("Message":{"text":")", R"({"text":")"}) {
    // Another key, a space after the colon, a capital letter and a missing key: the markers match
    // byte for byte.
    EXPECT_TRUE(extract("{" + std::string(form) + kText + R"("})").posts.empty()) << form;
  }
}

TEST(FacebookPageData, TextValues) {
  struct {
    std::string value;
    std::vector<std::string> bodies;
  } cases[] = {
      {"Fourteen bytes", {}},
      {"Fifteen bytes!!", {"Fifteen bytes!!"}},
      {"   padded  text with spaces   ", {"padded  text with spaces"}},
      {R"(Quote \"inside\" and a \\ backslash)", {R"(Quote "inside" and a \ backslash)"}},
      {R"(Line one\nLine two of the post)", {"Line one\nLine two of the post"}},
      // Escaped emoji are joined; a lone half becomes U+FFFD.
      {R"(Party time \ud83c\udf89 for everyone)", {"Party time \U0001F389 for everyone"}},
      {R"(Broken half \ud83c here, still a post)", {"Broken half \uFFFD here, still a post"}},
      {R"(Low half first \udf89\ud83c here)", {"Low half first \uFFFD\uFFFD here"}},
      {R"(Ko\u0161ice \u00e9t\u00e9 festival)", {"Košice été festival"}},
  };
  for (const auto& c : cases) EXPECT_EQ(bodies(extract(message(c.value))), c.bodies) << c.value;

  // A value that does not close within 30,000 bytes is passed over.
  const std::string open = R"({"message":{"text":")" + std::string(30001, 'a');
  // First the page simply ends inside the value. Then, in the next check, the value does close,
  // but one byte too late: it is still passed over, and the scan goes on to find the message
  // behind it.
  EXPECT_TRUE(extract(open).posts.empty());
  EXPECT_EQ(bodies(extract(open + R"("},)" + message(kText))), std::vector<std::string>{kText});
}

TEST(FacebookPageData, AttachmentCaptionsAreNoPosts) {
  // The same long text under the two keys that attachments also use for their captions. By its
  // length it would be a post, so only what stands before it can rule it out.
  const std::string body = R"({"body":{"text":")" + kText + R"("}})";
  const std::string description = R"({"description":{"text":")" + kText + R"("}})";
  struct {
    std::string page;
    std::size_t posts;
  } cases[] = {
      {R"({"__typename":"ShareAttachment"},)" + body, 0},
      {R"({"x":"CometStoryAttachmentFooter"},)" + description, 0},
      {R"({"action_links":[]},)" + body, 0},
      {R"({"__typename":"ShareAttachment"},)" + std::string(900, ' ') + body, 1},  // too far
      {R"({"__typename":"ShareAttachment"},)" + message(kText), 1},  // only body and description
  };
  // Both the distance and the key matter: 900 spaces put the attachment's mark out of reach, and a
  // message right behind such a mark is still a post.
  for (const auto& c : cases) EXPECT_EQ(extract(c.page).posts.size(), c.posts) << c.page;
}

TEST(FacebookPageData, SameTextOnce) {
  // Texts equal in their first 80 characters (spacing and case aside) are one post.
  const std::string base = "Reading room news: " + std::string(90, 'r');
  // Without spaces the opening words give 16 characters of the key, and the run of r fills the
  // other 64. The added words lie past the key, so this copy has the same key as base.
  const std::string longer = base + " and more";
  // 110 bytes, more than base with its 109 but fewer than longer with its 118. It comes after
  // longer on the page, so it must not replace it.
  const std::string again = "READING  room NEWS: " + std::string(90, 'R');
  // A longer copy replaces the post in its place; an equal or shorter copy is passed over.
  const PagePosts parsed = extract(message(base) + message("Another post of this page here") +
                                   message(longer) + message(again) + message(base));
  // The longer text stands first although it came third on the page: a replacement takes over the
  // old post's place and does not move it to the end.
  EXPECT_EQ(bodies(parsed), (std::vector<std::string>{longer, "Another post of this page here"}));
}

TEST(FacebookPageData, TenPostsAtMost) {
  std::string page;
  // The number makes each text a post of its own, so only the limit can drop the last two.
  for (int i = 0; i < 12; ++i) page += message("Post number " + std::to_string(i) + " of many");
  const PagePosts parsed = extract(page);
  ASSERT_EQ(parsed.posts.size(), 10u);
  EXPECT_EQ(parsed.posts[9]["body"], "Post number 9 of many");
  EXPECT_EQ(parsed.posts[9]["id"], "fb-lib-9");
}

TEST(FacebookPageData, Pictures) {
  const std::string a =
      R"(https:\/\/scontent.xx.fbcdn.net\/v\/t39.30808-6\/111_222_n.jpg?a=1\u0026b=2)";
  const std::string a_same_file =
      R"(https:\/\/scontent.yy.fbcdn.net\/v\/t39.30808-6\/111_222_n.jpg?c=3)";
  const std::string b = R"(https:\/\/scontent.xx.fbcdn.net\/v\/t39.30808-6\/333_444_n.png)";
  const std::string avatar = R"(https:\/\/scontent.xx.fbcdn.net\/v\/t1.6435-9\/555_666_n.jpg)";
  // Gives the JSON for one picture, to be passed as the after part of a message. The addresses are
  // already escaped, with \/ for each slash.
  auto with = [](const std::string& uri) { return R"(,"photo":{"uri":")" + uri + "\"}"; };
  // The second post skips the first address because its file, 111_222_n.jpg, was already used by
  // the first post, though host and query differ. It then takes the second picture, which the
  // first post also had but did not choose: only a picture in use is blocked, not every one seen.
  // The third post's sole picture is the page's avatar, so it gets none.
  const PagePosts parsed =
      extract(message("The first post with two pictures", with(a) + with(b)) +
                  message("The second post shows the same file", with(a_same_file) + with(b)) +
                  message("The third post has only the avatar", with(avatar)),
              std::string("555_666_n.jpg"));
  ASSERT_EQ(parsed.posts.size(), 3u);
  // The query keeps all its parameters: "\u0026" is a "&".
  EXPECT_EQ(parsed.posts[0]["imageUrl"],
            "https://scontent.xx.fbcdn.net/v/t39.30808-6/111_222_n.jpg?a=1&b=2");
  EXPECT_EQ(parsed.posts[1]["imageUrl"],
            "https://scontent.xx.fbcdn.net/v/t39.30808-6/333_444_n.png");
  EXPECT_EQ(parsed.posts[2]["imageUrl"], nullptr);
  for (const ScrapedPost& post : parsed.posts) EXPECT_EQ(post["videoThumbUrl"], nullptr);
}

TEST(FacebookPageData, PictureCandidates) {
  const ScrapeSettings s = settings();
  const UsedImages none;
  // Forty bytes bring the addresses over the 30-byte minimum, so a refused row is refused for the
  // reason it is meant to show.
  const std::string pad(40, 'p');
  struct {
    std::string window;
    std::optional<std::string> page;
    std::optional<std::string> external;
  } cases[] = {
      {"\"https://scontent.fbcdn.net/v/" + pad + ".jpg\"",
       "https://scontent.fbcdn.net/v/" + pad + ".jpg", std::nullopt},
      {"\"https://external.xx.fbcdn.net/emg1/v/safe_image.php?url=x" + pad + "\"",
       "https://external.xx.fbcdn.net/emg1/v/safe_image.php?url=x" + pad,
       "https://external.xx.fbcdn.net/emg1/v/safe_image.php?url=x" + pad},
      {"\"https://lookaside.fbsbx.com/lookaside/crawler/media/?media_id=1" + pad + "\"",
       "https://lookaside.fbsbx.com/lookaside/crawler/media/?media_id=1" + pad,
       std::nullopt},  // an outside picture needs a picture's extension
      {"\"https://scontent.fbcdn.net/v/t39.30808-1/" + pad + ".jpg\"", std::nullopt, std::nullopt},
      {"\"https://scontent.fbcdn.net/v/" + pad + "_s40x40.jpg\"", std::nullopt, std::nullopt},
      {"\"https://scontent.fbcdn.net/images/emoji.php/v9/" + pad + ".png\"", std::nullopt,
       std::nullopt},
      {"\"https://elsewhere.example/" + pad + ".jpg\"", std::nullopt, std::nullopt},
      {"\"https://fbcdn.net/x.jpg\"", std::nullopt, std::nullopt},  // under 30 bytes
      {"\"https://scontent.fbcdn.net/v/" + pad + ".jpg", std::nullopt, std::nullopt},  // unended
      {R"("https:\/\/scontent.fbcdn.net\/v\/)" + pad + R"(.jpg?x=1\u0026amp;y=2&amp;z=3")",
       "https://scontent.fbcdn.net/v/" + pad + ".jpg?x=1&y=2&z=3", std::nullopt},
      {R"("https:\u002F\u002Fscontent.fbcdn.net\u002fv\u002f)" + pad + R"(.webp")",
       "https://scontent.fbcdn.net/v/" + pad + ".webp", std::nullopt},
      {"\"http://scontent.fbcdn.net/v/" + pad + ".jpg\"", std::nullopt, std::nullopt},
      {"\"https://scontent.fbcdn.net/v/" + std::string(3000, 'z') + ".jpg\"", std::nullopt,
       std::nullopt},  // cut after 2,000 bytes: no extension left
  };
  for (const auto& c : cases) {
    // No avatar and an empty set of used pictures, so only the address itself decides.
    EXPECT_EQ(find_page_image(c.window, std::nullopt, none, s), c.page) << c.window;
    EXPECT_EQ(find_external_image(c.window, std::nullopt, none, s), c.external) << c.window;
  }
  // Here the extension comes before the long run, so the address is still a picture after the cut:
  // 2,001 bytes are left of 3,034.
  const std::string cut = "\"https://scontent.fbcdn.net/v/1.jpg" + std::string(3000, 'z') + "\"";
  // The next line reads through the optional, which would be undefined behaviour if it were empty.
  ASSERT_TRUE(find_page_image(cut, std::nullopt, none, s).has_value());
  EXPECT_EQ(find_page_image(cut, std::nullopt, none, s)->size(), 2001u);

  // A picture is known by its file, not by its address: another host, folder or query is still the
  // same picture, while another first number in the name is a different one. Without an avatar
  // name, or without a file name in the address, nothing counts as the avatar.
  UsedImages used;
  used.add("https://scontent.fbcdn.net/v/a/12345_678_n.jpg?x=1");
  EXPECT_TRUE(is_image_used(used, "https://other.fbcdn.net/b/12345_678_n.jpg"));
  EXPECT_FALSE(is_image_used(used, "https://other.fbcdn.net/b/99999_678_n.jpg"));
  EXPECT_TRUE(is_page_avatar(std::string("12345_678_n.jpg"), "https://x/y/12345_678_n.jpg?s=1"));
  EXPECT_FALSE(is_page_avatar(std::nullopt, "https://x/y/12345_678_n.jpg"));
  EXPECT_FALSE(is_page_avatar(std::string("12345_678_n.jpg"), "https://x/y/"));
}

TEST(FacebookPageData, PictureCandidatesAtEveryPlace) {
  // What a candidate holds is read the same wherever it stands in the page's bytes: an
  // escape, a capital letter, an "&amp;" or the closing quote at every offset.
  const ScrapeSettings s = settings();
  const UsedImages none;
  // Seventy shifts are more than 64, so if the bytes are read in blocks of up to 64, some shift
  // puts each escape, capital or quote across a block's edge.
  for (std::size_t shift = 0; shift < 70; ++shift) {
    const std::string pad(shift, 'a');
    // The rows are rebuilt for each shift, as both the window and the expected address contain the
    // padding. Even with no padding the shortest address is 33 bytes, above the minimum of 30.
    struct {
      std::string window;
      std::string page;
    } cases[] = {
        {R"("https:\/\/scontent.fbcdn.net\/v\/)" + pad + R"(\/b\u0026c\u002Fd.jpg")",
         "https://scontent.fbcdn.net/v/" + pad + "/b&c/d.jpg"},
        {R"("https:\/\/x.example.test\/)" + pad + R"(SContent.JPG")",
         "https://x.example.test/" + pad + "SContent.JPG"},  // found in its lower case
        {R"("https:\/\/scontent.fbcdn.net\/)" + pad + R"(&amp;b.png" x)",
         "https://scontent.fbcdn.net/" + pad + "&b.png"},
        // One candidate, the address inside it a part of it.
        {R"("https:\/\/example.test\/)" + pad + R"(.jpg?u=https:\/\/scontent.fbcdn.net\/1.jpg")",
         "https://example.test/" + pad + ".jpg?u=https://scontent.fbcdn.net/1.jpg"},
    };
    for (const auto& c : cases) {
      const std::optional<std::string> found = find_page_image(c.window, std::nullopt, none, s);
      // No row expects an empty string, so a picture that was not found shows up as a mismatch.
      EXPECT_EQ(found.value_or(""), c.page) << c.window;
    }
  }
}

TEST(FacebookPageData, OutboundLinks) {
  const ScrapeSettings s = settings();
  struct {
    std::string after;
    std::optional<std::string> link;
  } cases[] = {
      {R"("web_link":{"url":"https:\/\/news.example\/a?x=1\u0026y=2\u0026z=3"})",
       "https://news.example/a?x=1&y=2&z=3"},
      {R"("url":"https:\/\/www.fb.test\/lib\/posts\/1","url":"http:\/\/news.example\/b\u0025C3\u0025A9")",
       "http://news.example/b%C3%A9"},
      {R"("url":"https:\u002F\u002Fnews.example\u002Fc d")", "https://news.example/c"},
      {R"("url":"https://a.b"})", std::nullopt},  // shorter than 13 bytes
      {R"("url":"https:\/\/news.example\/photo.JPG?x=1")", std::nullopt},
      // The redirector's target: percent-decoded to bytes, read as UTF-8.
      {R"("href":"https:\/\/l.facebook.com\/l.php?u=https%3A%2F%2Fnews.example%2Fko%C5%A1ice%3Fa%3D1&h=AT1")",
       "https://news.example/košice?a=1"},
      {R"(l.facebook.com/l.php?u=https%3A%2F%2Fnews.example%2F%FF%C5x)",
       "https://news.example/\uFFFD\uFFFDx"},
      {R"(l.facebook.com/l.php?u=http%3A%2F%2Fnews.example%2Fplain)", std::nullopt},
      {R"(l.facebook.com/l.php?u=https%3A%2F%2Fwww.instagram.com%2Fp%2F1)", std::nullopt},
      {R"(l.facebook.com/l.php?u=https%3A%2F%2Fnews.example%2F%ZZ%2)",
       "https://news.example/%ZZ%2"},
      {R"(l.facebook.com/l.php?u=https%3A%2F%2Fnews.example%2Fx\u0026h=AT2)",
       "https://news.example/x"},
      {R"("url":"ftp:\/\/news.example\/file")", std::nullopt},
      {"nothing here", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_outbound_link(c.after, s), c.link) << c.after;

  // Hex digits may be in either case, and a percent sign without two of them behind it stays as it
  // is.
  EXPECT_EQ(percent_decode_utf8("a%3A%2f%2Fb%20c%"), "a://b c%");
  // E2 82 AC is the whole euro sign. The second sequence stops after two of its three bytes and
  // becomes one replacement character, not one for each byte.
  EXPECT_EQ(percent_decode_utf8("%E2%82%AC%e2%82"), "\u20AC\uFFFD");
  // A no-break space ends an address just as an ordinary space does.
  EXPECT_EQ(link_from_value("https://news.example/a\u00a0rest", s), "https://news.example/a");
  // The address is 921 bytes long before the cut.
  EXPECT_EQ(link_from_value("https://news.example/" + std::string(900, 'q'), s)->size(), 800u);
}

// The link must come from a story section, lie on the full site and belong to the given handle or
// be one of the general post addresses. In the third row the first link is another profile's and
// is refused, but the search goes on inside the section and finds the watch link.
TEST(FacebookPageData, PostLinks) {
  const ScrapeSettings s = settings();
  struct {
    std::string after;
    std::optional<std::string> link;
  } cases[] = {
      {R"("creation_story":{"url":"https:\/\/www.fb.test\/lib\/posts\/pfbid1"})",
       "https://www.fb.test/lib/posts/pfbid1"},
      {R"("comet_sections":{"timestamp":{"story":{"url":"https:\/\/www.fb.test\/permalink.php?story_fbid=2\u0026id=3"}}})",
       "https://www.fb.test/permalink.php?story_fbid=2&id=3"},
      {R"("creation_story":{"url":"https:\/\/www.fb.test\/other\/posts\/4","x":{"url":"https:\/\/www.fb.test\/watch\/?v=5"}})",
       "https://www.fb.test/watch/?v=5"},
      {R"("creation_story":{"url":"https:\/\/www.fb.test\/lib\/photos\/a.1\/6\/"})",
       "https://www.fb.test/lib/photos/a.1/6/"},
      {R"("creation_story":{"url":"https:\/\/evil.example\/lib\/posts\/7"})", std::nullopt},
      {R"("url":"https:\/\/www.fb.test\/lib\/posts\/8")", std::nullopt},  // no story section
  };
  for (const auto& c : cases) EXPECT_EQ(story_permalink(c.after, "lib", s), c.link) << c.after;
  // The handle is given as text and the link holds it percent-encoded, C4 BD for U+013D, so it has
  // to be encoded before the two are compared.
  EXPECT_EQ(
      story_permalink(R"("creation_story":{"url":"https:\/\/www.fb.test\/%C4%BDubo\/posts\/9"})",
                      "\u013dubo", s),
      "https://www.fb.test/%C4%BDubo/posts/9");
}

TEST(FacebookPageData, VideosTimesAndComments) {
  // Passed as the before part, so it ends with a comma; the story below is an after part and
  // starts with one.
  const std::string time = R"("creation_time":1700000000,)";
  const std::string story =
      R"(,"creation_story":{"url":"https:\/\/www.fb.test\/lib\/posts\/pfbid9"})";
  // The five posts cover the cases of video, time and link. Post 2, which has neither time nor
  // link, stands right between a post with a link and one with a time, so it would show if a post
  // took values from its neighbours.
  const PagePosts parsed =
      extract(message("A video with a long enough id",
                      R"(,"playable_url":"x","video":{"id":"12345678"})", time) +
              message("A video with a seven digit id", R"(,"video":{"id":"1234567"})" + story) +
              message("No time and no post link at all") +
              message("A time but no post link here", "", R"("creation_time":1700000100,)") +
              message("No time but a link to the post", story));
  ASSERT_EQ(parsed.posts.size(), 5u);
  EXPECT_EQ(parsed.posts[0]["permalink"], "https://www.fb.test/watch/?v=12345678");
  EXPECT_EQ(parsed.posts[0]["publishedAt"], "2023-11-14T22:13:20.000Z");
  EXPECT_EQ(parsed.posts[0]["tsEstimated"], false);
  // A seven-digit id is too short to make the post a video, so its link comes from the story
  // section.
  EXPECT_EQ(parsed.posts[1]["permalink"], "https://www.fb.test/lib/posts/pfbid9");
  EXPECT_EQ(parsed.posts[2]["permalink"], "https://www.fb.test/lib");
  // It takes both gaps to mark a likely comment: posts 3 and 4 each lack one of the two and are
  // not marked.
  EXPECT_EQ(parsed.posts[2]["likelyComment"], true);
  EXPECT_EQ(parsed.posts[2]["tsEstimated"], true);
  EXPECT_EQ(parsed.posts[2]["tsUnknown"], true);
  EXPECT_EQ(parsed.posts[3]["likelyComment"], false);
  EXPECT_EQ(parsed.posts[3]["tsUnknown"], false);
  EXPECT_EQ(parsed.posts[4]["likelyComment"], false);
  EXPECT_EQ(parsed.posts[4]["tsEstimated"], true);

  // The lines are looked up one by one, as each post writes several and only these two matter
  // here.
  const auto log = parsed.log;
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "[RH FB PERMALINK] post #0 is_video=true source=video_id url="
                      "https://www.fb.test/watch/?v=12345678"),
            log.end());
  // The log puts a placeholder where the profile's address was used, while the record itself holds
  // the full address.
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "[RH FB PERMALINK] post #2 is_video=false source=fallback url=<profile>"),
            log.end());
}

TEST(FacebookPageData, TitlesAndBodies) {
  // Left open on purpose: each row adds the title, the closing quote and the brace.
  const std::string title = R"(,"title_with_entities":{"text":")";
  // A title is added after a blank line unless the text contains it or it contains the text. That
  // comparison minds case: the first row's text ends in "opening hours", yet the title "Opening
  // hours" is still added. A title of nothing but spaces counts as missing, and the next title key
  // is tried.
  struct {
    std::string text, after, body;
  } cases[] = {
      {"Read about our new opening hours", title + R"(Opening hours"})",
       "Read about our new opening hours\n\nOpening hours"},
      {"Read about our new opening hours", title + R"(new opening"})",
       "Read about our new opening hours"},  // part of the text
      {"Opening hours explained", title + R"(Opening hours explained in full"})",
       "Opening hours explained"},  // contains the text
      {"Read about our new opening hours", title + R"(Short"})",
       "Read about our new opening hours"},  // under 6 bytes raw
      {"Read about our new opening hours",
       R"(,"share_attachment_title":{"text":"   "},"attachment_title":{"text":"Fallback title"})",
       "Read about our new opening hours\n\nFallback title"},
      {std::string(2990, 'b'), title + R"(Opening hours"})",
       std::string(2990, 'b') + "\n\nOpening hours"},  // cut to 3,000 characters
  };
  for (const auto& c : cases) {
    const PagePosts parsed = extract(message(c.text, c.after));
    ASSERT_EQ(parsed.posts.size(), 1u) << c.after;
    // In the last row text, blank line and title come to 2,990 + 2 + 13 = 3,005, so the cut leaves
    // "Opening " with its space at the end: the body is not trimmed again. Bytes and characters
    // are the same here, since the text is plain ASCII.
    EXPECT_EQ(parsed.posts[0]["body"], c.body.substr(0, 3000)) << c.after;
  }
}

TEST(FacebookPageData, WindowsStayBounded) {
  // With no later message, a post's windows end 50,000 bytes after its text: a picture
  // further on belongs to someone else, and no post reads the rest of the page.
  const std::string far = std::string(50000, ' ') +
                          R"("uri":"https:\/\/scontent.fbcdn.net\/v\/t39.30808-6\/1_2_n.jpg")";
  // There is no empty message behind this text, so nothing but the fixed limit can end its
  // windows.
  const PagePosts parsed = extract(R"({"message":{"text":")" + kText + R"("})" + far);
  ASSERT_EQ(parsed.posts.size(), 1u);
  EXPECT_EQ(parsed.posts[0]["imageUrl"], nullptr);
  // A later message reaches further: the text's after window runs to 60,000 bytes.
  const PagePosts later = extract(R"({"message":{"text":")" + kText + R"("})" + far +
                                  std::string(20000, ' ') + message("Another post, far below"));
  // The other message starts more than 70,000 bytes after the first text, so the 60,000-byte limit
  // ends the window and not the neighbour. The picture, a little past 50,000, now lies inside it.
  ASSERT_EQ(later.posts.size(), 2u);
  EXPECT_EQ(later.posts[0]["imageUrl"], "https://scontent.fbcdn.net/v/t39.30808-6/1_2_n.jpg");

  // Thousands of ever longer copies of one text rebuild the post a bounded number of times.
  std::string page;
  // Without spaces the words give 25 characters and 55 of the c fill the key up to 80. The marks
  // added below lie past that, so all copies have one key, and each is a byte longer than the one
  // before and would replace it.
  std::string text = "A text copied again and again: " + std::string(80, 'c');
  for (int i = 0; i < 3000; ++i) {
    text += "!";
    page += message(text);
  }
  const PagePosts copies = extract(page);
  ASSERT_EQ(copies.posts.size(), 1u);
  // Building a post writes log lines, so the log's length measures how often it was rebuilt. One
  // rebuild for each of the 3,000 copies would go far past this number.
  EXPECT_LT(copies.log.size(), 700u);
}

TEST(FacebookPageData, LogLines) {
  // The web link and its title belong to the attachment, and there is no story section, so the
  // post's own link is still the profile's.
  const PagePosts parsed = extract(message(
      "A post with everything around it",
      R"(,"attachments":[{"web_link":{"url":"https:\/\/news.example\/a"},"title_with_entities":{"text":"Story title"}}],"reel_id":"1","vpuid":2)"));
  // The whole log is compared, so the order of the lines is fixed too. The marker's offset counts
  // from the end of the text and not from the page's start, hence the small 3. The reel probe only
  // reports which marks it saw: two hits, and still is_video=false. Its preview shows the message
  // text without the title that was found.
  EXPECT_EQ(parsed.log,
            (std::vector<std::string>{
                "[RH FB] attachment scan — marker_at=Some(3), image_found=false, title_found=true",
                "[RH FB ATTACH] post #0 url=Some(\"https://news.example/a\") title=Some(\"Story "
                "title\")",
                "[RH FB PERMALINK] post #0 is_video=false source=fallback url=<profile>",
                "[RH FB REEL PROBE] post #0 is_video=false hits=[\"\\\"reel_id\\\":\", \"vpuid\"] "
                "body_preview=\"A post with everything around it\"",
                "[RH FB-www] post 'A post with everything around it…' → img=false videoThumb=false "
                "(source: none), title=true, video=false",
            }));
}

}  // namespace
}  // namespace rh::scrape::facebook
