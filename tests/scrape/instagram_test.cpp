// The Instagram scraper through rh-call (the headless shell: no hidden window, so the
// mobile interface is asked first) against one loopback site standing for Instagram's site
// and its mobile interface host.
#include "scrape/instagram/instagram.h"

#include <gtest/gtest.h>

#include "scrape/rh_call_session.h"
#include "support/fixture_server.h"

namespace rh::scrape::instagram {
namespace {

using test::FixtureServer;

// Each API route shares this path and is told apart by its query alone, so a test finds one user's
// request by the query, or by its place in the log.
constexpr const char* kApiPath = "/api/v1/users/web_profile_info/";
// Given to the scraper as a setting and expected back in the X-IG-App-ID header, which shows that
// the configured value is the one sent.
constexpr const char* kAppId = "111222333444555";

// Fills short bodies up to 200 characters with trailing spaces, which change nothing in the
// meaning of a JSON document or an HTML page. The max matters: a plain resize to 200 would cut
// longer bodies.
std::string pad(std::string text) {
  text.resize(std::max<std::size_t>(text.size(), 200), ' ');
  return text;
}

// Four edges that yield three posts: the last has a picture but no shortcode and must be dropped.
// The others vary the input: the time as a number, the time as a text, and no time at all with
// only thumbnail_src for a picture. Lists are spelled Json::array because nlohmann's braces turn a
// list of key and value pairs into an object.
Json user_document(const std::string& base) {
  const std::string img = base + "/img/";
  return Json{
      {"data",
       {{"user",
         {{"username", "mobileuser"},
          {"is_private", false},
          {"profile_pic_url", img + "avatar.jpg"},
          {"edge_owner_to_timeline_media",
           {{"edges",
             Json::array(
                 {{{"node",
                    {{"shortcode", "ImgPost1"},
                     {"display_url", img + "1.jpg"},
                     {"is_video", false},
                     {"taken_at_timestamp", 1700000000},
                     {"edge_media_to_caption",
                      {{"edges",
                        Json::array({{{"node", {{"text", "First \U0001F600 post"}}}}})}}}}}},
                  {{"node",
                    {{"shortcode", "VidPost2"},
                     {"display_url", img + "2.jpg"},
                     {"is_video", true},
                     {"taken_at_timestamp", "1700000100"}}}},
                  {{"node", {{"shortcode", "ThumbOnly3"}, {"thumbnail_src", img + "3.jpg"}}}},
                  {{"node", {{"display_url", img + "x.jpg"}}}}})}}}}}}}};
}

// The other document form, with code in place of shortcode. The carousel has no picture of its
// own, so one must come from its first slide, where the 1080 wide candidate has to win over the
// 320 one listed before it. The second node has neither code nor taken_at, so its pk is the only
// source for a time.
Json timeline_document(const std::string& base) {
  const std::string img = base + "/img/";
  return Json{
      {"data",
       {{"xdt_api__v1__feed__user_timeline_graphql_connection",
         {{"edges",
           Json::array(
               {{{"node",
                  {{"code", "Carousel1"},
                   {"media_type", 8},
                   {"taken_at", 1700000200},
                   {"caption", {{"text", "Many pictures"}}},
                   {"carousel_media",
                    Json::array(
                        {{{"image_versions2",
                           {{"candidates",
                             Json::array({{{"width", 320}, {"url", img + "small.jpg"}},
                                          {{"width", 1080}, {"url", img + "wide.jpg"}}})}}}}})}}}},
                {{"node",
                  {{"pk", "3000000000000000000"},
                   {"media_type", 2},
                   {"display_uri", img + "poster.jpg"},
                   {"video_versions",
                    Json::array({{{"width", 640}, {"url", base + "/v/a.mp4"}},
                                 {{"width", 480}, {"url", base + "/v/b.mp4"}}})}}}}})}}}}}};
}

// One server serves the whole suite and nothing here clears its request log. Tests therefore use
// user names of their own, or else a check that a page was never asked for could fail because of
// another test.
class InstagramEndToEnd : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Started with no routes, because the routes' bodies contain the server's own address, which
    // is known only once it runs. site_ must be set before routes() is called, since routes()
    // reads it.
    auto site = FixtureServer::start(Json::array());
    ASSERT_TRUE(site.ok()) << site.error();
    site_ = std::move(site).value();
    ASSERT_TRUE(site_->set_routes(routes()).ok());
  }
  static void TearDownTestSuite() { site_.reset(); }
  void SetUp() override { ASSERT_TRUE(site_); }

  // The user name goes into the query as it stands, so a caller must pass it already
  // percent-encoded, the way it arrives in the request.
  static Json api(const std::string& user, int status, const std::string& body) {
    return Json{{"path", kApiPath},
                {"query", "username=" + user},
                {"status", status},
                {"body", body},
                {"headers", {{"Content-Type", "application/json"}}}};
  }
  static Json page(const std::string& path, const std::string& body) {
    return Json{{"path", path}, {"body", body}, {"headers", {{"Content-Type", "text/html"}}}};
  }

  // Users whose scrape should end at the API have no profile page here. The name with escapes has
  // none either, so both of its look-ups come to nothing.
  static Json routes() {
    const std::string base = site_->base_url();
    const std::string pic = R"(,"display_url":")" + base + R"(/img/m.jpg")";
    Json r = Json::array({
        api("mobileuser", 200, user_document(base).dump()),
        api("carousel", 200, timeline_document(base).dump()),
        api("limited", 429, pad(R"({"message":"Please wait a few minutes"})")),
        api("private.one", 200,
            pad(R"({"data":{"user":{"username":"private.one","is_private":true}}})")),
        api("markers", 404, ""),
        page(
            "/markers/",
            pad(R"(<script>{"node":{"shortcode":"Marker01")" + pic +
                R"(,"edge_media_to_caption":{"edges":[{"node":{"text":"From the page"}}]}}}</script>)")),
        api("ogonly", 404, ""),
        page(
            "/ogonly/",
            R"(<html><head><meta property="og:image" content=")" + base +
                R"(/img/og.jpg"><meta property="og:description" content="100 Followers"></head></html>)"),
        api("nobody", 404, ""),
        page("/nobody/", "<html><head><title>Page not found</title></head></html>"),
        api("a%20b%2Fc%3Fd", 404, ""),
    });
    // Three pictures named in the documents have no route: avatar.jpg, whose address must stay as
    // it is, small.jpg, which must not be asked for, and x.jpg, which belongs to the dropped edge.
    for (const char* name :
         {"1.jpg", "2.jpg", "3.jpg", "m.jpg", "og.jpg", "wide.jpg", "poster.jpg"})
      r.push_back({{"path", std::string("/img/") + name},
                   {"bodyFile", "og/pixel.png"},
                   {"headers", {{"Content-Type", "image/png"}}}});
    return r;
  }

  // The site and the API both point at the fixture server. Its host and port are added to a copy
  // of the default skip markers, so that link previews leave its addresses alone and add no
  // requests to the log. The private address guard is off because it would refuse loopback.
  static std::unique_ptr<test::RhCallSession> session() {
    Json skip = ScrapeSettings().preview_skip_markers;
    skip.push_back("127.0.0.1:" + std::to_string(site_->http_port()));
    return std::make_unique<test::RhCallSession>(Json{{"instagramWeb", site_->base_url()},
                                                      {"instagramApi", site_->base_url()},
                                                      {"instagramAppId", kAppId},
                                                      {"previewSkipMarkers", skip},
                                                      {"previewPauseMs", 1},
                                                      {"blockPrivateAddresses", false},
                                                      {"scrapeTimeoutMs", 10000}});
  }

  // Compares the path as sent, still percent-encoded and without its query. The log's order is
  // kept.
  static std::vector<Json> requests_to(const std::string& path) {
    std::vector<Json> out;
    for (Json& r : site_->requests())
      if (r["path"] == path) out.push_back(std::move(r));
    return out;
  }
  // The type is checked first because get<std::string>() throws on null, and a video's imageUrl is
  // null. rfind with position 0 can match only at the start, so this is a prefix test.
  static bool is_inlined(const Json& value) {
    return value.is_string() && value.get<std::string>().rfind("data:image/png;base64,", 0) == 0;
  }
  // Only the end of the line is anchored: text before `line` on the same line still matches, while
  // a last line without its newline does not.
  static bool has_line(const std::string& text, const std::string& line) {
    return text.find(line + "\n") != std::string::npos;
  }

  static std::unique_ptr<FixtureServer> site_;
};

std::unique_ptr<FixtureServer> InstagramEndToEnd::site_;

TEST_F(InstagramEndToEnd, MobileInterfacePosts) {
  auto rh = session();
  // The ids checked below are built from the user name, not from the third argument.
  Json user = rh->scrape("Instagram", "mobileuser", "ig-user");
  EXPECT_EQ(user["status"], "ok");
  const Json& posts = user["posts"];
  ASSERT_EQ(posts.size(), 3u) << user.dump() << rh->err();
  EXPECT_EQ(posts[0]["id"], "ig-mobileuser-ImgPost1");
  EXPECT_EQ(posts[0]["body"], "First \U0001F600 post");
  EXPECT_EQ(posts[0]["publishedAt"], "2023-11-14T22:13:20.000Z");
  EXPECT_EQ(posts[0]["tsUnknown"], false);
  EXPECT_EQ(posts[0]["permalink"], site_->base_url() + "/p/ImgPost1/");
  EXPECT_TRUE(is_inlined(posts[0]["imageUrl"]));
  EXPECT_EQ(posts[0]["authorAvatar"], site_->base_url() + "/img/avatar.jpg");  // never inlined
  // A video: its picture is the poster, inlined as well.
  EXPECT_TRUE(posts[1]["imageUrl"].is_null());
  EXPECT_TRUE(is_inlined(posts[1]["videoThumbUrl"]));
  // 1700000100, sent as a text, is 100 seconds after the first post: 22:13:20 becomes 22:15:00.
  EXPECT_EQ(posts[1]["publishedAt"], "2023-11-14T22:15:00.000Z");
  EXPECT_TRUE(is_inlined(posts[2]["imageUrl"]));

  const std::vector<Json> asked = requests_to(kApiPath);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(FixtureServer::header(asked[0], "X-IG-App-ID"), kAppId);
  EXPECT_EQ(FixtureServer::header(asked[0], "User-Agent"), std::string(kMobileUserAgent));
  EXPECT_TRUE(requests_to("/mobileuser/").empty());  // the profile page is not needed
  // No web engine in rh-call: the hidden window fails at once and the scrape goes on.
  EXPECT_NE(rh->err().find("[RH IG WEBVIEW] desktop webview error: window build failed: "),
            std::string::npos)
      << rh->err();

  Json carousel = rh->scrape("Instagram", "carousel", "ig-carousel");
  ASSERT_EQ(carousel["posts"].size(), 2u) << carousel.dump() << rh->err();
  EXPECT_EQ(carousel["posts"][0]["id"], "ig-carousel-Carousel1");
  EXPECT_EQ(carousel["posts"][0]["body"], "Many pictures");
  EXPECT_TRUE(is_inlined(carousel["posts"][0]["imageUrl"]));  // the widest of the first slide
  const Json& video = carousel["posts"][1];
  // The 640 wide version, not the 480 one.
  EXPECT_EQ(video["videoUrl"], site_->base_url() + "/v/a.mp4");
  EXPECT_TRUE(is_inlined(video["videoThumbUrl"]));
  EXPECT_EQ(video["tsUnknown"], false);  // the time inside the media id
  EXPECT_EQ(requests_to("/img/small.jpg").size(), 0u);
}

TEST_F(InstagramEndToEnd, StatusesAndFallbacks) {
  auto rh = session();
  // 429 ends the scrape: no profile page.
  Json limited = rh->scrape("Instagram", "limited", "ig-limited");
  EXPECT_EQ(limited["status"], "rate_limited");
  EXPECT_TRUE(limited["posts"].empty());
  EXPECT_TRUE(requests_to("/limited/").empty());
  EXPECT_TRUE(has_line(
      rh->err(),
      "[RH IG] ⛔ rate-limited (HTTP 429) — skipping fallbacks, cooldown engages on frontend"));

  // The answer is a 200, so the status can come only from the is_private flag in its body.
  Json hidden = rh->scrape("Instagram", "private.one", "ig-private");
  EXPECT_EQ(hidden["status"], "private");
  EXPECT_TRUE(hidden["posts"].empty());
  EXPECT_TRUE(requests_to("/private.one/").empty());

  // 404, then the page's own markers: their post, and "ok".
  Json markers = rh->scrape("Instagram", "markers", "ig-markers");
  EXPECT_EQ(markers["status"], "ok");
  ASSERT_EQ(markers["posts"].size(), 1u) << markers.dump() << rh->err();
  EXPECT_EQ(markers["posts"][0]["id"], "ig-markers-Marker01");
  EXPECT_EQ(markers["posts"][0]["body"], "From the page");
  EXPECT_TRUE(is_inlined(markers["posts"][0]["imageUrl"]));

  // The page has og tags but no post, so the profile itself stands in as one: the description
  // becomes the body, the permalink is the profile's address, and the time is marked unknown.
  Json og = rh->scrape("Instagram", "ogonly", "ig-og");
  EXPECT_EQ(og["status"], "ok");
  ASSERT_EQ(og["posts"].size(), 1u);
  EXPECT_EQ(og["posts"][0]["id"], "ig-ogonly-profile");
  EXPECT_EQ(og["posts"][0]["body"], "100 Followers");
  EXPECT_EQ(og["posts"][0]["tsUnknown"], true);
  EXPECT_EQ(og["posts"][0]["permalink"], site_->base_url() + "/ogonly/");

  // The API answers 404 and the page holds neither post markers nor og tags, so nothing is left to
  // make a post from.
  Json nobody = rh->scrape("Instagram", "nobody", "ig-nobody");
  EXPECT_EQ(nobody["status"], "not_found");
  EXPECT_TRUE(nobody["posts"].empty());
}

TEST_F(InstagramEndToEnd, UserNameThatNeedsEscaping) {
  auto rh = session();
  // The space, slash and question mark must become %20, %2F and %3F. Left raw, the slash would
  // split the path segment and the question mark would start a query.
  Json odd = rh->scrape("Instagram", "a b/c?d", "ig-odd");
  EXPECT_EQ(odd["status"], "not_found");
  // One query value, one path segment: the name never changes the address's structure.
  EXPECT_EQ(requests_to(kApiPath).back()["query"], "username=a%20b%2Fc%3Fd");
  EXPECT_EQ(requests_to("/a%20b%2Fc%3Fd/").size(), 1u);
  // No window for such a name.
  EXPECT_TRUE(has_line(rh->err(), "[RH IG WEBVIEW] status=-4 body_len=16 username=a b/c?d"))
      << rh->err();
}

}  // namespace
}  // namespace rh::scrape::instagram
