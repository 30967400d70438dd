// Link previews fetched from the loopback HTTPS fixture server.
#include <gtest/gtest.h>

#include <chrono>

#include "og_metadata/link_preview.h"
#include "scrape/https_fixture.h"

namespace rh::og {
namespace {

using rh::test::fixture_settings;
using rh::test::FixtureServer;
using rh::test::requests_to;
using scrape::ScrapedPost;

constexpr std::string_view kRoutes = R"([
  {"path": "/og/article", "bodyFile": "og/article.html",
   "headers": {"Content-Type": "text/html; charset=utf-8"}},
  {"path": "/og/same-image", "headers": {"Content-Type": "text/html"},
   "body": "<meta property=\"og:image\" content=\"https://cdn.example/town.jpg\"><meta property=\"og:title\" content=\"Second page\">"},
  {"path": "/og/twitter", "bodyFile": "og/twitter.html", "headers": {"Content-Type": "TEXT/HTML"}},
  {"path": "/og/description", "bodyFile": "og/description_only.html",
   "headers": {"Content-Type": "text/html"}},
  {"path": "/og/bad-image", "bodyFile": "og/bad_image.html",
   "headers": {"Content-Type": "text/html"}},
  {"path": "/og/no-type", "bodyFile": "og/article.html"},
  {"path": "/og/gone", "status": 404, "bodyFile": "og/not_found.html",
   "headers": {"Content-Type": "text/html"}},
  {"path": "/og/gone-bare", "status": 404, "bodyFile": "og/plain.html",
   "headers": {"Content-Type": "text/html"}},
  {"path": "/og/pdf", "body": "%PDF-1.4", "headers": {"Content-Type": "application/pdf"}},
  {"path": "/og/slow", "bodyFile": "og/article.html", "delayMs": 8000,
   "headers": {"Content-Type": "text/html"}},
  {"path": "/og/huge", "bodyBytes": 50000000, "contentLength": "omit",
   "headers": {"Content-Type": "text/html"}},
  {"path": "/og/pic.JPG", "bodyFile": "og/pixel.png"},
  {"path": "/og/doc.pdf", "body": "%PDF-1.4"}
])";

// One server for the suite: starting it makes a test CA, which is the slow part.
class LinkPreviewFetch : public testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = rh::test::start_https_fixture(Json::parse(kRoutes)); }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    ASSERT_TRUE(server_);
    preview_cache_clear();
  }

  // The HTTPS address of `path` with a query that marks the case, so that each case has an
  // address (and cache entry) of its own.
  static std::string link(std::string_view path, std::string_view mark) {
    return server_->https_base_url() + std::string(path) + "?case=" + std::string(mark);
  }
  // The path and query of an address.
  static std::string target_of(const std::string& address) {
    return address.substr(address.find('/', std::string_view("https://").size()));
  }
  // `text` with every "$L" replaced by `address`.
  static std::string with_link(std::string text, const std::string& address) {
    for (std::size_t at = text.find("$L"); at != std::string::npos;
         at = text.find("$L", at + address.size()))
      text.replace(at, 2, address);
    return text;
  }
  static ScrapedPost post(const std::string& json_text, const std::string& address) {
    return Json::parse(with_link(json_text, address));
  }

  struct Logs {
    std::string out, err;
  };
  static Logs enrich(std::vector<ScrapedPost>& posts, const scrape::ScrapeSettings& settings) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    enrich_link_previews(posts, settings);
    Logs logs;
    logs.err = testing::internal::GetCapturedStderr();
    logs.out = testing::internal::GetCapturedStdout();
    return logs;
  }

  static std::unique_ptr<FixtureServer> server_;
};

std::unique_ptr<FixtureServer> LinkPreviewFetch::server_;

TEST_F(LinkPreviewFetch, FillsPostsFromThePageOrLeavesThemAsTheyWere) {
  const std::string words39(39, 'w');
  const std::string words60 = "A long enough text that says plenty about the linked article.";
  struct Case {
    std::string mark, path, post, want, line;
    bool cached;
  } cases[] = {
      // A bare link in the text (its trailing full stop left out): the page's picture and
      // title.
      {"in-text", "/og/article", R"({"body": "Read: $L."})",
       R"({"body": "Town & Gown reopens", "imageUrl": "https://cdn.example/town.jpg"})",
       "[RH OG] fetch $L → image=true, title=true", true},
      // A picture of its own and 39 characters of text: the title replaces the text only.
      {"own-picture", "/og/article",
       R"({"body": ")" + words39 + R"( $L", "imageUrl": "https://own.example/p.jpg"})",
       R"({"body": "Town & Gown reopens", "imageUrl": "https://own.example/p.jpg"})",
       "[RH OG] fetch $L → image=true, title=true", true},
      // Enough text: the picture is added, the text stays.
      {"long-text", "/og/article", R"({"body": ")" + words60 + R"( $L"})",
       R"({"body": ")" + words60 + R"( $L", "imageUrl": "https://cdn.example/town.jpg"})",
       "[RH OG] fetch $L → image=true, title=true", true},
      // Twitter card tags in single quotes; the content type is compared lower-cased.
      {"twitter", "/og/twitter", R"({"body": "$L"})",
       R"({"body": "Card title", "imageUrl": "http://cdn.example/card.png"})",
       "[RH OG] fetch $L → image=true, title=true", true},
      {"description", "/og/description", R"({"body": "$L"})",
       R"({"body": "Only a description here."})", "[RH OG] fetch $L → image=false, title=false",
       true},
      // Only http(s) pictures are taken: not javascript:, not a relative path.
      {"bad-image", "/og/bad-image", R"({"body": "$L"})", R"({"body": "No usable picture"})",
       "[RH OG] fetch $L → image=false, title=true", true},
      // The link of externalUrl; an answer without a content type is read as HTML.
      {"external", "/og/no-type", R"({"externalUrl": "$L"})",
       R"({"externalUrl": "$L", "body": "Town & Gown reopens",
           "imageUrl": "https://cdn.example/town.jpg"})",
       "[RH OG] fetch $L → image=true, title=true", true},
      // The status is not checked: an error page with metadata is used, one without changes
      // nothing (and its empty preview is kept).
      {"404-meta", "/og/gone", R"({"body": "$L"})",
       R"({"body": "Page gone, title kept", "imageUrl": "https://cdn.example/gone.png"})",
       "[RH OG] fetch $L → image=true, title=true", true},
      {"404-bare", "/og/gone-bare", R"({"body": "$L"})", R"({"body": "$L"})",
       "[RH OG] fetch $L → image=false, title=false", true},
      // Failures leave the post as it was and are not cached.
      {"404-plain", "/og/no-route", R"({"body": "$L"})", R"({"body": "$L"})",
       "[RH OG] timeout/failed $L (non-HTML: text/plain)", false},
      {"pdf", "/og/pdf", R"({"body": "$L"})", R"({"body": "$L"})",
       "[RH OG] timeout/failed $L (non-HTML: application/pdf)", false},
      {"timeout", "/og/slow", R"({"body": "$L"})", R"({"body": "$L"})",
       "[RH OG] timeout/failed $L: request failed: ", false},
      {"huge", "/og/huge", R"({"body": "$L"})", R"({"body": "$L"})",
       "[RH OG] timeout/failed $L: response body exceeds the cap of 1048576 bytes", false},
  };
  const auto settings =
      fixture_settings(*server_, {{"previewTimeoutMs", 2500}, {"maxBodyBytes", 1048576}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mark);
    const std::string address = link(c.path, c.mark);
    std::vector<ScrapedPost> posts = {post(c.post, address)};
    const Logs logs = enrich(posts, settings);
    EXPECT_EQ(posts[0], post(c.want, address));
    EXPECT_NE(logs.out.find(with_link(c.line, address)), std::string::npos) << logs.out;
    EXPECT_NE(logs.err.find("[RH OG DEBUG] post #0 "), std::string::npos) << logs.err;
    EXPECT_EQ(preview_cache_lookup(address).has_value(), c.cached);
    const auto requests = requests_to(*server_, target_of(address));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["scheme"], "https");
  }
  // The preview request: its own browser user agent and the page headers.
  const auto first = requests_to(*server_, target_of(link("/og/article", "in-text")));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(FixtureServer::header(first[0], "User-Agent"),
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
            "Gecko) Version/17.6 Safari/605.1.15");
  EXPECT_EQ(FixtureServer::header(first[0], "Accept"),
            "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
  EXPECT_EQ(FixtureServer::header(first[0], "Accept-Language"), "en-US,en;q=0.9,sk;q=0.8");
  // The huge page was cut off while it was read.
  const auto huge = requests_to(*server_, target_of(link("/og/huge", "huge")));
  ASSERT_EQ(huge.size(), 1u);
  const auto answer = server_->wait_response(huge[0]["id"].get<long long>());
  ASSERT_TRUE(answer);
  EXPECT_FALSE((*answer)["completed"].get<bool>());
  EXPECT_LT((*answer)["bytesSent"].get<long long>(), 50000000);
}

TEST_F(LinkPreviewFetch, SkippedLinksAndWellFilledPostsMakeNoRequest) {
  auto settings = fixture_settings(*server_);
  settings.preview_skip_markers.push_back("/og/article?case=marked");
  const std::string http_link = server_->url("/og/article?case=plain-http");
  std::vector<ScrapedPost> posts = {
      Json{{"externalUrl", link("/og/pic.JPG", "x")}},
      Json{{"body", "See " + link("/og/doc.pdf", "y")}},
      Json{{"body", "Marked " + link("/og/article", "marked")}},
      Json{{"body", std::string(40, 'w') + " " + link("/og/article", "filled")},
           {"imageUrl", "https://own.example/p.jpg"}},
      Json{{"body", "Only http links are looked for " + http_link}},
  };
  const std::vector<ScrapedPost> before = posts;
  const auto requests_before = server_->requests().size();
  const Logs logs = enrich(posts, settings);
  EXPECT_EQ(posts, before);
  EXPECT_EQ(logs.out, "");
  EXPECT_EQ(server_->requests().size(), requests_before);
  EXPECT_NE(logs.err.find("post #0 has_image=false body_is_junk=true stripped_len=0 "
                          "skip_url=true"),
            std::string::npos)
      << logs.err;
  EXPECT_NE(logs.err.find("post #2 has_image=false body_is_junk=true stripped_len=6 skip_url=true"),
            std::string::npos)
      << logs.err;
  EXPECT_NE(logs.err.find("post #4 has_image=false body_is_junk=false stripped_len="),
            std::string::npos)
      << logs.err;
  EXPECT_NE(logs.err.find("skip_url=false extracted_url=None body_first_80=\"Only http"),
            std::string::npos)
      << logs.err;
}

TEST_F(LinkPreviewFetch, TheCacheAnswersRepeatedLinksAndAPictureIsGivenOncePerCall) {
  const auto settings = fixture_settings(*server_, {{"previewPauseMs", 1}});
  const std::string article = link("/og/article", "cache");
  const std::string second = link("/og/same-image", "cache");
  std::vector<ScrapedPost> posts = {
      Json{{"body", article}},
      Json{{"body", second}},   // the same picture: not given twice in one call
      Json{{"body", article}},  // the same page: from the cache, picture not given again
  };
  Logs logs = enrich(posts, settings);
  EXPECT_EQ(posts[0],
            (Json{{"body", "Town & Gown reopens"}, {"imageUrl", "https://cdn.example/town.jpg"}}));
  EXPECT_EQ(posts[1], (Json{{"body", "Second page"}}));
  EXPECT_EQ(posts[2], (Json{{"body", "Town & Gown reopens"}}));
  EXPECT_NE(logs.out.find("[RH OG] cache hit " + article + "\n"), std::string::npos) << logs.out;

  // A later scrape: answered from the cache, with no request.
  std::vector<ScrapedPost> later = {Json{{"externalUrl", article}, {"body", "short"}}};
  logs = enrich(later, settings);
  EXPECT_EQ(later[0], (Json{{"externalUrl", article},
                            {"body", "Town & Gown reopens"},
                            {"imageUrl", "https://cdn.example/town.jpg"}}));
  EXPECT_EQ(logs.out, "[RH OG] cache hit " + article + "\n");
  EXPECT_EQ(requests_to(*server_, target_of(article)).size(), 1u);
  EXPECT_EQ(requests_to(*server_, target_of(second)).size(), 1u);
}

TEST_F(LinkPreviewFetch, LookupsAfterTheFirstWaitTheSettingsPause) {
  // Longer than the default pause, so that the time shows which one was taken.
  const long pause_ms = 250;
  const auto settings = fixture_settings(*server_, {{"previewPauseMs", pause_ms}});
  const std::string article = link("/og/article", "pause");
  preview_cache_store(article, LinkPreview{std::nullopt, "Cached", std::nullopt}, 10);
  std::vector<ScrapedPost> posts = {Json{{"body", article}}, Json{{"body", "no link"}},
                                    Json{{"body", article}}, Json{{"body", article}}};
  const auto start = std::chrono::steady_clock::now();
  const Logs logs = enrich(posts, settings);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Three look-ups: two pauses.
  EXPECT_GE(elapsed, std::chrono::milliseconds(2 * pause_ms));
  EXPECT_EQ(posts[3], (Json{{"body", "Cached"}}));
  EXPECT_TRUE(requests_to(*server_, target_of(article)).empty());
}

TEST_F(LinkPreviewFetch, ThePrivateAddressGuardRefusesLoopbackBeforeAnyRequest) {
  // The default guard, with the test CA trusted so that only the guard stands in the way.
  auto settings = fixture_settings(*server_, {{"blockPrivateAddresses", true}});
  ASSERT_TRUE(settings.block_private_addresses);
  const std::string by_name = link("/og/article", "guard");
  const std::string by_ip = server_->https_ip_base_url() + "/og/article?case=guard-ip";
  std::vector<ScrapedPost> posts = {Json{{"body", by_name}}, Json{{"externalUrl", by_ip}}};
  const std::vector<ScrapedPost> before = posts;
  const Logs logs = enrich(posts, settings);
  EXPECT_EQ(posts, before);
  for (const std::string& address : {by_name, by_ip}) {
    EXPECT_NE(logs.out.find("[RH OG] timeout/failed " + address +
                            ": refused to connect to the private address"),
              std::string::npos)
        << logs.out;
    EXPECT_FALSE(preview_cache_lookup(address));
    EXPECT_TRUE(requests_to(*server_, target_of(address)).empty());
  }
}

}  // namespace
}  // namespace rh::og
