// The Facebook branch: handle variants, login walls, script redirects, the tidying of the
// full site's posts, page sizes at their limits, and every pass and page variant end to end
// through rh-call against two loopback sites (basic-HTML and full), with link previews and
// inlined pictures.
#include "scrape/facebook/facebook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "scrape/facebook/addresses.h"
#include "scrape/fixture_file.h"
#include "scrape/https_fixture.h"
#include "scrape/rh_call_session.h"
#include "scrape/text/text.h"
#include "support/fixture_server.h"

namespace rh::scrape::facebook {
namespace {

using test::FixtureServer;

using test::fixture;

// A fixture page with its placeholders filled: "@@X@@" by the value, "@@X_J@@" by the value
// as page data writes it (every "/" escaped), "@@GAP@@" by 12 kB of unrelated script data.
std::string render(const std::string& name, const std::map<std::string, std::string>& values) {
  // The name is relative to the facebook fixture folder. A value whose key has no placeholder in
  // the page changes nothing, so one shared map can serve every template.
  std::string page = fixture("facebook/" + name);
  for (const auto& [key, value] : values) {
    page = replace_all(page, "@@" + key + "_J@@", replace_all(value, "/", "\\/"));
    page = replace_all(page, "@@" + key + "@@", value);
  }
  return replace_all(page, "@@GAP@@",
                     "<script>{\"config\":\"" + std::string(12000, 'g') + "\"}</script>");
}

// The page grown to `bytes` with a comment at its end.
std::string pad_to(std::string page, std::size_t bytes) {
  // The 7 is the length of the comment's own marks, 4 to open and 3 to close. The 25-byte login
  // text padded to 1999 gets 1967 dots. The test comes first because the sizes are unsigned: with
  // fewer than 7 bytes to fill, the subtraction would wrap, so the loop below adds spaces instead.
  // A page already longer than the target is returned as it is, not cut.
  if (page.size() + 7 <= bytes) page += "<!--" + std::string(bytes - page.size() - 7, '.') + "-->";
  while (page.size() < bytes) page += ' ';
  return page;
}

// --- Pure pieces ------------------------------------------------------------------------

TEST(Facebook, HandleVariants) {
  // The handle as given must come first, followed by the form with the case of its first letter
  // switched. When switching changes nothing, as with digits or an empty handle, the list holds
  // one entry, so no address is asked twice.
  struct {
    std::string handle;
    std::vector<std::string> variants;
  } cases[] = {
      {"nasa", {"nasa", "Nasa"}},
      {"NASA", {"NASA", "nasa"}},
      {"Nasa", {"Nasa", "nasa"}},
      {"", {""}},
      {"100064123456789", {"100064123456789"}},
      {"\u013eubo", {"\u013eubo", "\u013dubo"}},  // ľ → Ľ
      {"\u00dfport", {"\u00dfport", "SSport"}},   // the full mapping; lower-cased it is the same
      {"\u0130zmir", {"\u0130zmir", "i\u0307zmir"}},
  };
  for (const auto& c : cases) EXPECT_EQ(facebook_handle_variants(c.handle), c.variants) << c.handle;
}

// Two conditions must hold together: a known phrase and a page under 15,000 bytes. The same phrase
// is tried one byte below the limit and exactly at it, and a bare "Log in" is not enough even on a
// small page.
TEST(Facebook, LoginWall) {
  const auto page = [](std::size_t bytes, const std::string& phrase) {
    // Padding counts bytes, not letters, so the accented phrases, whose accented letters take two
    // bytes each, still give pages of exactly the size asked for.
    return pad_to("<html><p>" + phrase + "</p>", bytes);
  };
  EXPECT_TRUE(is_login_wall(page(14999, "Log in to Facebook")));
  EXPECT_FALSE(is_login_wall(page(15000, "Log in to Facebook")));
  EXPECT_TRUE(is_login_wall(page(3000, "MUSÍTE SA PRIHLÁSIŤ")));
  EXPECT_TRUE(is_login_wall(page(3000, "Prihláste sa do Facebooku")));
  EXPECT_FALSE(is_login_wall(page(3000, "Log in")));
}

TEST(Facebook, Addresses) {
  // The host comes back without scheme, user part, port or path. An IPv6 host keeps its brackets,
  // since its own colons could otherwise be taken for the start of a port.
  EXPECT_EQ(host_of("https://www.facebook.com"), "www.facebook.com");
  EXPECT_EQ(host_of("http://127.0.0.1:8080"), "127.0.0.1");
  EXPECT_EQ(host_of("http://user@[::1]:80/x"), "[::1]");
  // Only the last label is removed, so subdomains stay, and a name without a dot is returned
  // unchanged.
  EXPECT_EQ(without_top_level_domain("fbcdn.net"), "fbcdn");
  EXPECT_EQ(without_top_level_domain("static.xx.fbcdn.net"), "static.xx.fbcdn");
  EXPECT_EQ(without_top_level_domain("localhost"), "localhost");
  struct {
    std::string address;
    std::optional<std::string> name;
  } cases[] = {
      {"https://x/v/12345_678_n.jpg?stp=x", "12345_678_n.jpg"},
      {"https://x/v/shrt.jp", std::nullopt},  // 8 bytes are needed
      {"https://x/v/short.jp", "short.jp"},
      {"https://x/v/12345678", std::nullopt},  // and a dot
      {"12345_678_n.jpg", std::nullopt},       // and a slash
      {"https://x/v/?a=/12345_678_n.jpg", std::nullopt},
  };
  // The name is the last segment of the path. The query is cut off before the last slash is looked
  // for, which is why the final case gives nothing although its query holds a well-formed file
  // name. The length limit is exact: shrt.jp has 7 bytes and is refused, short.jp has 8 and is
  // accepted.
  for (const auto& c : cases) EXPECT_EQ(avatar_basename(c.address), c.name) << c.address;
}

TEST(Facebook, ScriptRedirects) {
  ScrapeSettings s;
  // The redirect check compares targets with this setting, so the cases hold for whatever base is
  // configured here and not for one fixed host.
  s.facebook_web = "https://www.fb.test";
  const auto page = [](const std::string& target) {
    return "<script>window.location.replace(\"" + target + "\");</script>";
  };
  struct {
    std::string page;
    std::optional<std::string> target;
  } cases[] = {
      {page(R"(https:\/\/www.fb.test\/lib?v=timeline)"), "https://www.fb.test/lib?v=timeline"},
      {page("https://www.fb.test/lib"), "https://www.fb.test/lib"},
      {page("https://www.fb.test.evil.example/lib"), std::nullopt},
      {page("https://evil.example/https://www.fb.test/"), std::nullopt},
      {page("javascript:alert(1)"), std::nullopt},
      {page("https://www.fb.test"), std::nullopt},  // the base alone is no page of it
      {pad_to(page("https://www.fb.test/lib"), 50000), std::nullopt},  // only small pages
      {"<script>window.location.replace(\"https://www.fb.test/lib", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(script_redirect_target(c.page, s), c.target) << c.page;
  // One byte less than the refused case above: the 50,000-byte limit is exclusive.
  EXPECT_EQ(script_redirect_target(pad_to(page("https://www.fb.test/lib"), 49999), s),
            "https://www.fb.test/lib");
}

// Builds just the fields the tidying step works on. An absent time becomes a JSON null, and
// tsUnknown starts equal to tsEstimated, so a later difference between the two flags can only come
// from the tidying itself.
ScrapedPost post(const std::string& body, std::optional<std::string> time, bool estimated,
                 bool comment) {
  return Json{{"body", body},
              {"publishedAt", time ? Json(*time) : Json()},
              {"tsEstimated", estimated},
              {"tsUnknown", estimated},
              {"likelyComment", comment}};
}

// Values that are not strings become "-", so the result keeps one entry per post and positions
// still line up. The key must exist in every post, because reading through a const reference
// cannot add it.
std::vector<std::string> field(const std::vector<ScrapedPost>& posts, const char* key) {
  std::vector<std::string> out;
  for (const ScrapedPost& p : posts)
    out.push_back(p[key].is_string() ? p[key].get<std::string>() : "-");
  return out;
}

TEST(Facebook, TidyFullSitePosts) {
  // A comment that repeats an earlier post's exact time goes; estimated times do not count.
  std::vector<ScrapedPost> posts = {post("a", "T1", false, false), post("b", "T1", false, false),
                                    post("c", "T9", true, false), post("d", "T9", true, false)};
  // Post b repeats T1 and goes. Posts c and d share T9, but both times are estimates and prove
  // nothing, so they stay. The call changes the vector in place and returns the log lines.
  auto log = tidy_full_site_posts(posts, "lib");
  EXPECT_EQ(field(posts, "body"), (std::vector<std::string>{"a", "c", "d"}));
  // Ids are numbered after the removal: c was third in the input but becomes fb-lib-1. Numbering
  // any earlier would leave gaps.
  EXPECT_EQ(field(posts, "id"), (std::vector<std::string>{"fb-lib-0", "fb-lib-1", "fb-lib-2"}));
  EXPECT_EQ(log.front(),
            "[RH FB-www] Dropped 1 comment(s) sharing the exact timestamp of an earlier post");

  // Likely comments go unless every post is one; the count is logged even when it is 0.
  posts = {post("a", "T1", false, true), post("b", "T2", false, true)};
  // The two times differ so that the rule about equal timestamps stays out of play. With every
  // post marked as a likely comment the filter is skipped altogether, and then it logs nothing,
  // not even a zero.
  log = tidy_full_site_posts(posts, "lib");
  EXPECT_EQ(posts.size(), 2u);
  EXPECT_TRUE(log.empty());
  posts = {post("a", "T1", false, true), post("b", "T2", false, false)};
  log = tidy_full_site_posts(posts, "lib");
  EXPECT_EQ(field(posts, "body"), std::vector<std::string>{"b"});
  EXPECT_EQ(log, std::vector<std::string>{
                     "[RH FB-www] Dropped 1 likely comment(s) (no timestamp, no post link)"});
  posts = {post("a", "T1", false, false)};
  EXPECT_EQ(tidy_full_site_posts(posts, "lib"),
            std::vector<std::string>{
                "[RH FB-www] Dropped 0 likely comment(s) (no timestamp, no post link)"});

  // Estimated times: those before the first real one take it, later ones the nearest
  // earlier real one; without any real time they keep their own.
  posts = {post("e1", "N1", true, false),  post("e2", std::nullopt, true, false),
           post("r1", "R1", false, false), post("e3", "N3", true, false),
           post("r2", "R2", false, false), post("e4", "N4", true, false)};
  // e1 and e2 stand before R1 and take it. e3 lies between R1 and R2 and takes the earlier one,
  // and e4 takes R2. An estimate with no time at all, such as e2, is filled in the same way.
  tidy_full_site_posts(posts, "lib");
  EXPECT_EQ(field(posts, "publishedAt"),
            (std::vector<std::string>{"R1", "R1", "R1", "R1", "R2", "R2"}));
  // A borrowed time counts as known but remains an estimate, so the two flags part here. Where no
  // real time exists, as in the last case, tsUnknown stays true.
  EXPECT_EQ(posts[0]["tsUnknown"], false);
  EXPECT_EQ(posts[0]["tsEstimated"], true);
  posts = {post("e1", "N1", true, false), post("e2", "N2", true, false)};
  tidy_full_site_posts(posts, "lib");
  EXPECT_EQ(field(posts, "publishedAt"), (std::vector<std::string>{"N1", "N2"}));
  EXPECT_EQ(posts[0]["tsUnknown"], true);
}

// --- Page sizes at their limits, at the C++ level ------------------------------------------

struct Captured {
  // The result is kept beside the text printed on each stream, because several checks need both: a
  // page that was refused and a page that was never fetched can both end in zero posts.
  ScrapeOutcome outcome;
  std::string out, err;
};

// Both captures must be open before the scrape and both must be collected after it. GoogleTest
// allows one capture per stream at a time, so one left open would abort the next call of this
// helper.
Captured full_site(const ScrapeSettings& s, const std::string& handle, bool login_wall) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Captured c;
  c.outcome = scrape_facebook_full_site(s, handle, login_wall);
  c.out = testing::internal::GetCapturedStdout();
  c.err = testing::internal::GetCapturedStderr();
  return c;
}

TEST(Facebook, FullSitePageSizes) {
  const std::string posts = R"({"message":{"text":"One post of a page at the size limit"}})";
  // Both pages carry the same post and differ by a single byte, so size alone decides whether the
  // post is found.
  const std::string small_page = pad_to("<html>" + posts, 49999);
  const std::string exact_page = pad_to("<html>" + posts, 50000);
  auto server = FixtureServer::start(Json::array({
      {{"path", "/small/posts/"}, {"body", small_page}},
      {{"path", "/exact/posts/"}, {"body", exact_page}},
      {{"path", "/gone"}, {"status", 500}, {"body", exact_page}},
      {{"path", "/oddpicture/posts/"},
       {"body", pad_to(R"(<meta property="og:image" content="javascript:alert(1)//a.jpg">)"
                       R"(<meta property="og:description" content="A choir">)",
                       50000)}},
  }));
  ASSERT_TRUE(server.ok()) << server.error();
  ScrapeSettings s;
  s.facebook_web = (*server)->base_url();
  s.scrape_timeout_ms = 10000;

  Captured small = full_site(s, "small", false);
  EXPECT_TRUE(small.outcome.posts.empty());
  EXPECT_NE(small.out.find("[RH FB-www] HTML len: 49999 bytes (variant: small/posts/)\n"),
            std::string::npos)
      << small.out;
  // The preview is the first 200 bytes of the refused page. The newline in the expected text shows
  // that nothing follows it on the line.
  EXPECT_NE(small.out.find("[RH FB-www] ⚠ Small HTML — variant rejected. Preview: " +
                           small_page.substr(0, 200) + "\n"),
            std::string::npos);
  // Two variants, four addresses each; no page reached 50,000 bytes: nothing, "ok".
  EXPECT_EQ((*server)->requests().size(), 8u);
  // The 8 requests are "small" and "Small", each with the posts/, bare, photos and videos
  // addresses. A refused page therefore does not end the walk, and ending with nothing is not
  // reported as a failure.
  EXPECT_EQ(small.outcome.status, ScrapeStatus::Ok);

  // A login wall seen before changes nothing when no page was large.
  EXPECT_EQ(full_site(s, "small", true).outcome.status, ScrapeStatus::Ok);

  // At exactly 50,000 bytes the page is read. Finding its post also shows that a login wall seen
  // earlier does not discard posts the full site does give.
  Captured exact = full_site(s, "exact", true);
  ASSERT_EQ(exact.outcome.posts.size(), 1u);
  EXPECT_EQ(exact.outcome.posts[0]["id"], "fb-exact-0");
  EXPECT_NE(exact.out.find("[RH FB-www] Parsed 1 posts from exact/posts/\n"), std::string::npos);
  EXPECT_NE(exact.out.find("[RH FB-www] ✅ Final post count after multi-URL union: 1\n"),
            std::string::npos);

  // The HTTP status is not read: an error page is a page.
  Captured gone = full_site(s, "gone", false);
  // The page is served at the bare handle address, the second one tried, so the variant in the log
  // carries no suffix.
  EXPECT_NE(gone.out.find("[RH FB-www] HTML len: 50000 bytes (variant: gone)\n"),
            std::string::npos);

  // A profile picture must be a web address; the description alone makes the profile post.
  Captured odd = full_site(s, "oddpicture", true);
  // The login wall flag is set here as well, yet the result is a post and not a private profile,
  // since the picture was refused. The walled profile in the end-to-end tests has an accepted
  // picture and ends as private.
  EXPECT_EQ(odd.outcome.status, ScrapeStatus::Ok);
  ASSERT_EQ(odd.outcome.posts.size(), 1u);
  EXPECT_EQ(odd.outcome.posts[0]["imageUrl"], nullptr);
  EXPECT_EQ(odd.outcome.posts[0]["body"], "A choir");

  // This overwrites the server's address in the shared settings, so checks that need the server
  // must stand above it. A refused connection goes to the error stream and leaves an empty result,
  // with no exception reaching the test.
  s.facebook_web = "http://127.0.0.1:1";  // nothing listens
  Captured down = full_site(s, "down", false);
  EXPECT_TRUE(down.outcome.posts.empty());
  EXPECT_NE(down.err.find("[RH FB-www] HTTP error: "), std::string::npos);
}

TEST(Facebook, BasicPageSizes) {
  // The two bodies hold the same login text and differ only in padding. At 1999 bytes the size
  // check ends the attempt before the text is looked at; at 2000 the text is read and recognised.
  auto server = FixtureServer::start(Json::array({
      {{"path", "/tiny"}, {"body", pad_to("<p>Log in to Facebook</p>", 1999)}},
      {{"path", "/edge"}, {"body", pad_to("<p>Log in to Facebook</p>", 2000)}},
  }));
  ASSERT_TRUE(server.ok()) << server.error();
  ScrapeSettings s;
  s.facebook_basic_web = (*server)->base_url();
  s.facebook_web = "http://127.0.0.1:1";  // the full site answers nothing
  s.scrape_timeout_ms = 10000;
  // The first pair's type is written out so that the list has a type to deduce; with bare braces
  // for both entries the loop would not compile.
  for (const auto& [handle, line] :
       {std::pair<std::string, std::string>{
            "tiny", "[RH FB-mbasic] Response too small — likely error/redirect"},
        {"edge", "[RH FB-mbasic] Login wall detected"}}) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const ScrapeOutcome outcome = run_facebook_passes(s, handle);
    const std::string out = testing::internal::GetCapturedStdout();
    // The text is thrown away, as it only tells of the unreachable full site, but the call is
    // needed: it ends the capture, and the next round could not start its own otherwise.
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(outcome.posts.empty());
    // The size line and the reason line are matched as one string, so they must be adjacent and in
    // this order.
    EXPECT_NE(out.find("[RH FB-mbasic] HTML size: " +
                       std::string(handle == "tiny" ? "1999" : "2000") + " bytes\n" + line + "\n"),
              std::string::npos)
        << out;
    const bool wall = handle == "edge";
    // The flag handed on to the full-site pass must be true only for the page recognised as a
    // wall. A response that is too small says nothing about privacy, whatever text it contains.
    EXPECT_NE(out.find(std::string("(login_wall=") + (wall ? "true" : "false") + ")"),
              std::string::npos);
  }
}

TEST(Facebook, FinishingPosts) {
  auto server = FixtureServer::start(Json::array({
      {{"path", "/pic.png"},
       {"bodyFile", "og/pixel.png"},
       {"headers", {{"Content-Type", "image/png"}}}},
  }));
  ASSERT_TRUE(server.ok()) << server.error();
  ScrapeSettings s;
  // This host is never contacted. It only supplies the start of the Referer, while the pictures
  // come from the loopback server, which is why private addresses have to be allowed below.
  s.facebook_web = "https://www.fb.test";
  s.block_private_addresses = false;
  s.scrape_timeout_ms = 10000;
  const std::string inline_data = "data:image/png;base64,AAAA";
  // Together the two posts cover a picture that is already inlined, one that can be fetched, one
  // with no route, and a null thumbnail. Only the middle two should cause requests.
  ScrapeOutcome outcome{{Json{{"body", "A post with a picture that is long enough to keep"},
                              {"imageUrl", inline_data},
                              {"videoThumbUrl", (*server)->url("/pic.png")}},
                         Json{{"body", "A post whose picture is gone, long enough to keep"},
                              {"imageUrl", (*server)->url("/missing.png")},
                              {"videoThumbUrl", nullptr}}},
                        ScrapeStatus::Ok};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  finish_facebook_posts(outcome, "a b", s);
  const std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  // A picture already inlined is not fetched again; a failed one keeps its address.
  EXPECT_EQ(outcome.posts[0]["imageUrl"], inline_data);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix
  // without scanning the long encoded text.
  EXPECT_EQ(outcome.posts[0]["videoThumbUrl"].get<std::string>().rfind("data:image/png;base64,", 0),
            0u);
  EXPECT_EQ(outcome.posts[1]["imageUrl"], (*server)->url("/missing.png"));
  EXPECT_NE(out.find("[RH FB] Inlined images: 1 ok, 1 failed\n"), std::string::npos) << out;
  const auto requests = (*server)->requests();
  // Two requests agree with the count of 1 ok and 1 failed: the inlined picture and the null
  // thumbnail are neither fetched nor counted.
  ASSERT_EQ(requests.size(), 2u);
  // The handle is encoded as a path segment, so the space in "a b" becomes %20 and does not enter
  // the header raw.
  EXPECT_EQ(FixtureServer::header(requests[0], "Referer"), "https://www.fb.test/a%20b");

  // A private profile ends with no posts and no further step.
  ScrapeOutcome hidden{{Json{{"body", "x"}, {"imageUrl", (*server)->url("/pic.png")}}},
                       ScrapeStatus::Private};
  testing::internal::CaptureStdout();
  // Even a post that was already collected is discarded. The request count below must still be 2,
  // which shows that its reachable picture was not fetched first.
  finish_facebook_posts(hidden, "a", s);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(hidden.posts.empty());
  EXPECT_EQ((*server)->requests().size(), 2u);
}

// --- End to end through rh-call ---------------------------------------------------------

std::string many_posts_page() {
  std::string page = "<html><script>{\"edges\":[";
  for (int i = 0; i < 12; ++i) {
    // Times fall as the number grows, from 1700012000 for post 0 to 1700001000 for post 11, so
    // page order is also newest first. The empty message after each post must not use up one of
    // the ten places.
    page += "{\"creation_time\":" + std::to_string(1700000000 + 1000 * (12 - i)) +
            ",\"message\":{\"text\":\"Many posts page, post number " + std::to_string(i) +
            " of twelve\"}},{\"message\":{\"text\":\"\"}},";
  }
  // The target is above the 50,000 bytes below which a full-site page is refused.
  return pad_to(page + "]}</script>", 60000);
}

// Paths are compared as they were sent, so a handle outside ASCII has to be given in its
// percent-encoded form.
std::vector<Json> requests_at(const FixtureServer& server, const std::string& path) {
  std::vector<Json> out;
  for (Json& r : server.requests())
    if (r["path"] == path) out.push_back(std::move(r));
  return out;
}

// The newline fixes the end of the line but nothing fixes its start: the expected text may be the
// tail of a longer line, while extra text after it makes the check fail.
bool has_line(const std::string& text, const std::string& line) {
  return text.find(line + "\n") != std::string::npos;
}

// Two loopback sites for the whole suite: the basic-HTML site over HTTP, the full site over
// HTTP with its pictures and linked articles over HTTPS (a test CA, made once).
class FacebookEndToEnd : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Both servers start without routes because the pages quote the ports of both sites, and those
    // are known only once both are running. Setting the routes before the second server exists
    // would dereference a null pointer.
    auto basic = FixtureServer::start(Json::array());
    ASSERT_TRUE(basic.ok()) << basic.error();
    basic_ = std::move(basic).value();
    full_ = test::start_https_fixture(Json::array());
    ASSERT_TRUE(full_);
    ASSERT_TRUE(basic_->set_routes(basic_routes()).ok());
    ASSERT_TRUE(full_->set_routes(full_routes()).ok());
  }
  static void TearDownTestSuite() {
    basic_.reset();
    full_.reset();
  }
  // A failed assertion in the suite's setup only leaves that function. This check turns it into a
  // clear failure of each test before its body can use a null server.
  void SetUp() override { ASSERT_TRUE(basic_ && full_); }

  static std::string web() { return "http://localhost:" + std::to_string(full_->http_port()); }
  static std::string img() { return full_->https_base_url(); }
  // Not a third site. When a link is moved to the full site only the host name is exchanged and
  // the port stays, so the expected links pair the full site's localhost with the basic site's
  // port.
  static std::string basic_host_site() {
    return "http://localhost:" + std::to_string(basic_->http_port());
  }

  static std::map<std::string, std::string> common() {
    return {{"BASIC", basic_->base_url()},
            {"WEB", web()},
            {"IMG", img()},
            {"LINK", img()},
            {"REDIR", "l.redirect.test"},
            {"HTTPS_PORT", std::to_string(full_->https_port())}};
  }
  static std::string page(const std::string& name, const std::string& handle) {
    auto values = common();
    values["HANDLE"] = handle_segment(handle);
    values["NAME"] = handle;
    return render(name, values);
  }
  static Json route(const std::string& path, const std::string& body) {
    return Json{{"path", path}, {"body", body}, {"headers", {{"Content-Type", "text/html"}}}};
  }
  static std::string redirect_to(const std::string& target) {
    auto values = common();
    values["TARGET"] = target;
    return render("full_redirect.html", values);
  }

  // The sizes matter as much as the content: all are at or above 2,000 bytes, so none is refused
  // as too small, and bigwall sits exactly at the 15,000 where a login text stops counting.
  // Onepost and Walled have routes of their own because the capitalised form is also tried when
  // the first gives too little.
  static Json basic_routes() {
    return Json::array({
        route("/twoposts", pad_to(page("basic_posts.html", "twoposts"), 3000)),
        route("/%C4%BDubo", pad_to(page("basic_posts.html", "\u013dubo"), 3000)),
        route("/onepost", pad_to(page("basic_one_post.html", "onepost"), 2500)),
        route("/Onepost", pad_to(page("basic_one_post.html", "onepost"), 2500)),
        route("/walled", pad_to(page("basic_login_wall.html", "walled"), 5000)),
        route("/Walled", pad_to(page("basic_login_wall.html", "walled"), 5000)),
        route("/bigwall", pad_to(page("basic_login_wall.html", "bigwall"), 15000)),
        route("/dataft", pad_to(page("basic_data_ft.html", "dataft"), 2500)),
    });
  }
  // Pages meant to be read are 60,000 bytes, above the 50,000 limit. The walker routes form a
  // chain: a 47-byte page, a redirect to a foreign site, then one within the site leading to the
  // page with posts.
  static Json full_routes() {
    Json routes = Json::array({
        route("/onepost/posts/", pad_to(page("full_posts.html", "onepost"), 60000)),
        route("/walker/posts/", "<html><body>Nothing for you here.</body></html>"),
        route("/walker", redirect_to("https://evil.example/walker")),
        route("/walker/photos", redirect_to(web() + "/walker/photos_all")),
        route("/walker/photos_all", pad_to(page("full_posts.html", "walker"), 60000)),
        route("/ogonly/posts/", pad_to(page("full_profile_only.html", "ogonly"), 60000)),
        route("/walled/posts/", pad_to(page("full_private.html", "walled"), 60000)),
        route("/many/posts/", many_posts_page()),
        route("/article", render("article.html", common())),
    });
    for (const char* path : {"/v/t39.30808-6/4001_5001_n.jpg", "/v/t39.30808-6/6001_6002_n.jpg",
                             "/external-pic.jpg", "/preview/cover.png"}) {
      // One PNG is served under every name, the .jpg ones included, so each inlined picture starts
      // with the prefix that is_inlined looks for.
      routes.push_back({{"path", path},
                        {"bodyFile", "og/pixel.png"},
                        {"headers", {{"Content-Type", "image/png"}}}});
    }
    return routes;
  }

  // An rh-call session whose settings point every Facebook address at the two sites.
  static std::unique_ptr<test::RhCallSession> session() {
    // The default markers are kept and the full site's HTTP address is added, so links to its own
    // pages get no preview. The articles use the HTTPS port and are still previewed.
    Json skip = ScrapeSettings().preview_skip_markers;
    skip.push_back("localhost:" + std::to_string(full_->http_port()));  // the full site itself
    // Loopback addresses have to be allowed and the test CA has to be known, or the pictures and
    // articles could not be fetched. The pause of 1 ms keeps the previews from slowing the suite.
    return std::make_unique<test::RhCallSession>(Json{{"facebookBasicWeb", basic_->base_url()},
                                                      {"facebookWeb", web()},
                                                      {"facebookRedirectorHost", "l.redirect.test"},
                                                      {"facebookCdnDomain", "localhost"},
                                                      {"previewSkipMarkers", skip},
                                                      {"previewPauseMs", 1},
                                                      {"blockPrivateAddresses", false},
                                                      {"extraCaFile", full_->ca_file()},
                                                      {"scrapeTimeoutMs", 10000}});
  }

  // The referers of the picture requests (HTTPS, articles aside).
  static std::vector<std::string> picture_referers() {
    std::vector<std::string> out;
    for (const Json& r : full_->requests()) {
      // Pages go over HTTP and pictures over HTTPS, so the scheme separates them. The article is
      // the one HTTPS resource that is not a picture; the expectation below would fail on it, as
      // on anything else unforeseen.
      if (r["scheme"] != "https" || r["path"] == "/article") continue;
      EXPECT_EQ(FixtureServer::header(r, "Sec-Fetch-Dest"), "image");
      out.push_back(FixtureServer::header(r, "Referer").value_or("none"));
    }
    return out;
  }

  static void expect_lines(const std::string& out, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) EXPECT_TRUE(has_line(out, line)) << line << "\n" << out;
  }

  static bool is_inlined(const Json& value) {
    return value.is_string() && value.get<std::string>().rfind("data:image/png;base64,", 0) == 0;
  }

  // Shared by all tests of the suite, so one test can see another's requests. Each test therefore
  // uses handles of its own, and referers are searched for in the list instead of being compared
  // with the whole of it.
  static std::unique_ptr<FixtureServer> basic_;
  static std::unique_ptr<FixtureServer> full_;
};

std::unique_ptr<FixtureServer> FacebookEndToEnd::basic_;
std::unique_ptr<FixtureServer> FacebookEndToEnd::full_;

TEST_F(FacebookEndToEnd, BasicHtmlSiteWithSeveralPosts) {
  auto rh = session();
  // Several posts on the basic-HTML site: the full site is never asked.
  Json two = rh->scrape("Facebook", "twoposts", "fb-two");
  EXPECT_EQ(two["status"], "ok");
  ASSERT_EQ(two["posts"].size(), 3u) << two.dump() << rh->out() << rh->err();
  // The id is made of the source, the handle variant that gave the posts, and the position.
  EXPECT_EQ(two["posts"][0]["id"], "fb-twoposts-0");
  EXPECT_EQ(two["posts"][0]["body"],
            "Our reading room reopens on Monday with longer opening hours, a quiet study area & "
            "a new children's corner upstairs.");
  // The basic-HTML site's address in a link becomes the full site's host.
  EXPECT_EQ(two["posts"][0]["permalink"], basic_host_site() + "/twoposts/posts/1001?refid=17");
  EXPECT_TRUE(is_inlined(two["posts"][0]["imageUrl"]));
  // This is the Unix time 1700000000 in UTC, with the milliseconds always written out.
  EXPECT_EQ(two["posts"][0]["publishedAt"], "2023-11-14T22:13:20.000Z");
  EXPECT_EQ(two["posts"][2]["tsUnknown"], true);
  EXPECT_TRUE(requests_at(*full_, "/twoposts/posts/").empty());

  // A non-ASCII first letter: the handle, then its capitalised form, each one encoded path
  // segment; the second gives the posts, so the full site is never asked either.
  Json lubo = rh->scrape("Facebook", "\u013eubo", "fb-lubo");
  ASSERT_EQ(lubo["posts"].size(), 3u);
  // The id carries the capitalised variant, which gave the posts, while the picture's Referer
  // further down carries the handle as it was requested.
  EXPECT_EQ(lubo["posts"][0]["id"], "fb-\u013dubo-0");
  EXPECT_EQ(lubo["posts"][0]["permalink"], basic_host_site() + "/%C4%BDubo/posts/1001?refid=17");
  std::vector<std::string> paths;
  for (const Json& r : basic_->requests()) paths.push_back(r["path"]);
  const auto at = std::find(paths.begin(), paths.end(), "/%C4%BEubo");
  // The iterator is dereferenced one step further on, so both positions must be proved valid
  // first; a plain expectation would carry on past the end.
  ASSERT_NE(at, paths.end());
  ASSERT_NE(at + 1, paths.end());
  EXPECT_EQ(*(at + 1), "/%C4%BDubo");
  EXPECT_TRUE(requests_at(*full_, "/%C4%BEubo/posts/").empty());

  Json dataft = rh->scrape("Facebook", "dataft", "fb-dataft");
  EXPECT_EQ(dataft["posts"].size(), 3u);
  rh->finish();

  expect_lines(rh->err(), {
                              "[RH] rh_scrape_profile (HTTP): network=Facebook, profile=twoposts, "
                              "quick=None",
                              "[RH FB] === Starting Facebook scrape for 'twoposts' ===",
                              "[RH FB-mbasic] GET " + basic_->base_url() + "/twoposts",
                              "[RH FB-mbasic] HTML size: 3000 bytes",
                              "[RH FB-mbasic] After <article> pass: 3 posts",
                              "[RH FB] ✅ mbasic returned 3 posts for 'twoposts'",
                              "[RH FB] Inlined images: 1 ok, 0 failed",
                              "[RH FB-mbasic] Response too small — likely error/redirect",
                              "[RH FB] ✅ mbasic returned 3 posts for '\u013dubo'",
                              "[RH FB-mbasic] After data-ft pass: 3 posts",
                          });
  // The basic-HTML site sees the old phone's identity and its headers; pictures go out with
  // the profile's page as referer, the handle encoded, nothing raw in a header.
  for (const Json& r : basic_->requests()) {
    EXPECT_NE(FixtureServer::header(r, "User-Agent")->find("Android 4.4.2"), std::string::npos);
    EXPECT_EQ(FixtureServer::header(r, "Cache-Control"), "no-cache");
    EXPECT_EQ(FixtureServer::header(r, "Upgrade-Insecure-Requests"), "1");
  }
  const std::vector<std::string> referers = picture_referers();
  for (const std::string& referer : {web() + "/twoposts", web() + "/%C4%BEubo"})
    EXPECT_NE(std::find(referers.begin(), referers.end(), referer), referers.end()) << referer;
  for (const std::string& referer : referers) {
    for (const char c : referer)
      EXPECT_TRUE(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F)
          << referer;
  }
}

TEST_F(FacebookEndToEnd, FullSitePageDataWithPreviewsAndPictures) {
  auto rh = session();
  // One post on the basic-HTML site for every variant, then the full site's page data.
  Json one = rh->scrape("Facebook", "onepost", "fb-one");
  rh->finish();
  EXPECT_EQ(one["status"], "ok");
  ASSERT_EQ(one["posts"].size(), 6u) << one.dump() << rh->out();
  const Json& p = one["posts"];
  const std::string site = web() + "/onepost";
  EXPECT_EQ(p[0]["body"],
            "Our reading room reopens on Monday with longer opening hours, a quiet study area and "
            "a new children's corner.");
  EXPECT_EQ(p[0]["permalink"], site + "/posts/pfbid0A");
  EXPECT_EQ(p[0]["publishedAt"], "2023-11-14T22:13:20.000Z");
  EXPECT_TRUE(is_inlined(p[0]["imageUrl"]));
  // The link preview gave the post behind a redirector link its picture and title.
  EXPECT_EQ(p[1]["externalUrl"], img() + "/article?id=9");
  // This post had no text of its own, so the preview's title becomes its body. The post at index 4
  // has text, and there the title is added after a blank line.
  EXPECT_EQ(p[1]["body"], "A reader's guide to the library");
  EXPECT_TRUE(is_inlined(p[1]["imageUrl"]));
  EXPECT_EQ(p[1]["permalink"], site + "/posts/pfbid0E");
  EXPECT_EQ(p[2]["body"], "Summer fair photos are up \U0001F389 thanks to every volunteer!");
  EXPECT_EQ(p[2]["permalink"], site + "/photos/a.5/6001/");
  EXPECT_TRUE(is_inlined(p[2]["imageUrl"]));
  EXPECT_EQ(p[3]["body"],
            "Quiet hours \uFFFD start at nine; please keep phones on silent in the study area.");
  EXPECT_EQ(p[3]["permalink"], web() + "/permalink.php?story_fbid=7007&id=42");
  EXPECT_EQ(p[3]["imageUrl"], nullptr);
  EXPECT_EQ(p[4]["body"],
            "New opening hours from next week: weekdays until eight in the evening.\n\nLibrary "
            "opening hours");
  EXPECT_EQ(p[4]["externalUrl"], img() + "/article?id=7&ref=fb");
  // With no post link to be found, the permalink falls back to the profile's own page.
  EXPECT_EQ(p[4]["permalink"], site);
  EXPECT_TRUE(is_inlined(p[4]["imageUrl"]));
  EXPECT_EQ(p[5]["permalink"], web() + "/watch/?v=123456789");
  EXPECT_EQ(p[5]["tsEstimated"], true);
  EXPECT_EQ(p[5]["tsUnknown"], false);
  // The last post has only an estimated time, so it takes over the one before it; the two flags
  // above show it as known but still estimated.
  EXPECT_EQ(p[5]["publishedAt"], p[4]["publishedAt"]);
  for (std::size_t i = 0; i < p.size(); ++i) {
    EXPECT_EQ(p[i]["id"], "fb-onepost-" + std::to_string(i));
    EXPECT_EQ(p[i]["videoThumbUrl"], nullptr);
  }

  ASSERT_EQ(requests_at(*full_, "/onepost/posts/").size(), 1u);
  EXPECT_TRUE(requests_at(*full_, "/onepost").empty());  // the first address had posts
  const Json request = requests_at(*full_, "/onepost/posts/")[0];
  EXPECT_EQ(FixtureServer::header(request, "Sec-Fetch-Mode"), "navigate");
  EXPECT_EQ(FixtureServer::header(request, "Accept-Language"), "en-US,en;q=0.9,sk;q=0.8");
  EXPECT_NE(FixtureServer::header(request, "User-Agent")->find("Macintosh"), std::string::npos);
  const std::vector<std::string> referers = picture_referers();
  EXPECT_NE(std::find(referers.begin(), referers.end(), site), referers.end());

  const std::string out = rh->err();
  // One post is not enough to settle for the basic site, so both spellings are tried before the
  // full site. Seven posts are parsed and one likely comment is dropped, leaving six. The four
  // inlined pictures are those of posts 0, 1, 2 and 4.
  expect_lines(out, {
                        "[RH FB] mbasic only 1 post(s) for 'onepost', trying www",
                        "[RH FB] mbasic only 1 post(s) for 'Onepost', trying www",
                        "[RH FB] mbasic exhausted (login_wall=false), falling back to localhost",
                        "[RH FB-www] GET " + web() + "/onepost/posts/",
                        "[RH FB-www] HTML len: 60000 bytes (variant: onepost/posts/)",
                        "[RH FB-www] Page avatar basename to exclude: 9001_9002_n.jpg",
                        "[RH FB-www] Parsed 7 posts from onepost/posts/",
                        "[RH FB-www] Dropped 1 likely comment(s) (no timestamp, no post link)",
                        "[RH FB-www] ✅ Final post count after multi-URL union: 6",
                        "[RH FB] Inlined images: 4 ok, 0 failed",
                        "[RH] ✅ onepost (Facebook) → 6 posts, status=ok",
                    });
  EXPECT_NE(out.find("[RH OG] fetch " + img() + "/article?id=9 → image=true, title=true"),
            std::string::npos);
  // The avatar 9001_9002_n.jpg has no route, so if it were taken for a post's picture the failed
  // fetch would show up here.
  for (const char* failure : {"[RH img] fetch error", "[RH img] non-2xx", "[RH img] skipping"}) {
    EXPECT_EQ(out.find(failure), std::string::npos) << out;
  }
}

TEST_F(FacebookEndToEnd, LoginWalls) {
  auto rh = session();
  // A login wall under 15,000 bytes, then a large full-site page with a picture and no posts.
  Json walled = rh->scrape("Facebook", "walled", "fb-walled");
  // Neither sign is enough alone: the basic site showed a wall, and the full site has a profile
  // picture but no posts.
  EXPECT_EQ(walled["status"], "private");
  EXPECT_TRUE(walled["posts"].empty());
  EXPECT_EQ(requests_at(*full_, "/walled/posts/").size(), 1u);
  // This is the last address of the second variant. A large page without posts does not end the
  // walk, so a profile is called private only after all of them were tried.
  EXPECT_EQ(requests_at(*full_, "/Walled/videos").size(), 1u);

  // A login text in a page of 15,000 bytes is no wall.
  Json bigwall = rh->scrape("Facebook", "bigwall", "fb-bigwall");
  rh->finish();
  EXPECT_EQ(bigwall["status"], "ok");
  // Two posts are enough for the basic site's result to stand, whereas a single one sends the
  // scrape on to the full site.
  EXPECT_EQ(bigwall["posts"].size(), 2u);
  EXPECT_TRUE(requests_at(*full_, "/bigwall/posts/").empty());

  const std::string out = rh->err();
  expect_lines(out, {
                        "[RH FB-mbasic] HTML size: 5000 bytes",
                        "[RH FB-mbasic] Login wall detected",
                        "[RH FB] mbasic exhausted (login_wall=true), falling back to localhost",
                        "[RH FB-www] Private profile classified (mbasic login wall + www OG "
                        "profile + 0 posts)",
                        "[RH] ✅ walled (Facebook) → 0 posts, status=private",
                        "[RH FB-mbasic] HTML size: 15000 bytes",
                        "[RH FB] ✅ mbasic returned 2 posts for 'bigwall'",
                    });
  // A private profile gets no link previews and no pictures.
  const std::size_t private_end = out.find("[RH] ✅ walled");
  // Only the log up to the end of the private profile is searched, because bigwall runs in the
  // same session and may write such a line of its own later.
  EXPECT_EQ(out.substr(0, private_end).find("[RH FB] Inlined images"), std::string::npos);
}

TEST_F(FacebookEndToEnd, SuffixWalkAndScriptRedirects) {
  auto rh = session();
  // A small page, a script redirect elsewhere (not followed), a script redirect within the
  // full site (followed), and nothing after the first posts.
  Json walker = rh->scrape("Facebook", "walker", "fb-walker");
  rh->finish();
  EXPECT_EQ(walker["status"], "ok");
  EXPECT_EQ(walker["posts"].size(), 6u);
  EXPECT_EQ(walker["posts"][0]["permalink"], web() + "/walker/posts/pfbid0A");
  EXPECT_EQ(requests_at(*full_, "/walker/photos_all").size(), 1u);
  // The videos address comes after photos, so its absence shows that the walk stops once posts are
  // found.
  EXPECT_TRUE(requests_at(*full_, "/walker/videos").empty());
  const std::string out = rh->err();
  // After a followed redirect the log still names the variant that was asked for, walker/photos,
  // and not the address that delivered the page.
  expect_lines(out, {
                        "[RH FB-www] HTML len: 47 bytes (variant: walker/posts/)",
                        "[RH FB-www] ⚠ Small HTML — variant rejected. Preview: <html><body>"
                        "Nothing for you here.</body></html>",
                        "[RH FB-www] Following JS redirect → " + web() + "/walker/photos_all",
                        "[RH FB-www] HTML len: 60000 bytes (variant: walker/photos)",
                        "[RH FB-www] Parsed 7 posts from walker/photos",
                    });
  EXPECT_EQ(out.find("Following JS redirect → https://evil.example"), std::string::npos);
}

TEST_F(FacebookEndToEnd, ProfilePostAndTenPosts) {
  auto rh = session();
  // A large page without posts but with a description: the profile post.
  Json og = rh->scrape("Facebook", "ogonly", "fb-og");
  ASSERT_EQ(og["posts"].size(), 1u);
  // The whole object is compared, so an extra or absent field fails too. The time cannot be known
  // in advance and is taken from the result itself, which leaves its value unchecked. The id ends
  // in "profile" where ordinary posts have a number.
  EXPECT_EQ(og["posts"][0], (Json{{"id", "fb-ogonly-profile"},
                                  {"body", "ogonly & friends. 980 likes · Neighbourhood choir."},
                                  {"imageUrl", nullptr},
                                  {"videoThumbUrl", nullptr},
                                  {"permalink", web() + "/ogonly"},
                                  {"publishedAt", og["posts"][0]["publishedAt"]},
                                  {"tsUnknown", true}}));

  Json many = rh->scrape("Facebook", "many", "fb-many");
  rh->finish();
  ASSERT_EQ(many["posts"].size(), 10u);
  // The page holds twelve posts numbered from 0. Finding number 9 in the last place shows that the
  // first ten in page order are kept. The log also says 10 parsed, so the limit applies while the
  // page is read and not afterwards.
  EXPECT_EQ(many["posts"][9]["body"], "Many posts page, post number 9 of twelve");
  expect_lines(rh->err(),
               {"[RH FB-www] OG fallback active", "[RH FB-www] Parsed 10 posts from many/posts/",
                "[RH FB-www] ✅ Final post count after multi-URL union: 10"});
}

}  // namespace
}  // namespace rh::scrape::facebook
