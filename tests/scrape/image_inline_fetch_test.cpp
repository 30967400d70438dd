// Pictures inlined from the loopback HTTPS fixture server.
#include <gtest/gtest.h>

#include <optional>

#include "scrape/client/image_inline.h"
#include "scrape/https_fixture.h"

namespace rh::scrape {
namespace {

using rh::test::fixture_settings;
using rh::test::FixtureServer;
using rh::test::requests_to;

// tests/fixtures/og/pixel.png, a 1x1 PNG of 70 bytes.
constexpr std::string_view kPixelBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/"
    "iZk9HQAAAABJRU5ErkJggg==";
constexpr std::string_view kReferer = "https://www.facebook.com/somepage";

// Bodies of 8,000,000 and 8,000,001 bytes sit on either side of the size cap. The redirect goes to
// "/img/pixel.png?moved" so that the followed request does not count as a direct one for
// "/img/pixel.png". "/img/missing.png" has no route here, which is how the table gets its 404.
constexpr std::string_view kRoutes = R"([
  {"path": "/img/pixel.png", "bodyFile": "og/pixel.png", "headers": {"Content-Type": "image/png"}},
  {"path": "/img/webp", "body": "RIFF", "headers": {"Content-Type": "image/webp; charset=binary"}},
  {"path": "/img/odd.gif", "body": "GIF89a", "headers": {"Content-Type": "image/g if"}},
  {"path": "/img/pic.png", "bodyFile": "og/pixel.png",
   "headers": {"Content-Type": "application/octet-stream"}},
  {"path": "/img/page", "body": "<html>", "headers": {"Content-Type": "text/html"}},
  {"path": "/img/moved", "redirect": "/img/pixel.png?moved"},
  {"path": "/img/to-file.png", "redirect": "file:///etc/passwd"},
  {"path": "/img/empty.png", "body": "", "headers": {"Content-Type": "image/png"}},
  {"path": "/img/exact", "bodyBytes": 8000000, "headers": {"Content-Type": "image/jpeg"}},
  {"path": "/img/over", "bodyBytes": 8000001, "headers": {"Content-Type": "image/jpeg"}},
  {"path": "/img/huge", "bodyBytes": 50000000, "headers": {"Content-Type": "image/jpeg"}},
  {"path": "/img/huge-unannounced", "bodyBytes": 50000000, "contentLength": "omit",
   "headers": {"Content-Type": "image/jpeg"}}
])";

// One server serves the whole suite, and the tests find their requests by exact target. A test
// that reuses a picture therefore adds its own query, such as "?tls" or "?guard", to keep its
// count apart from the others.
class ImageInlineFetch : public testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = rh::test::start_https_fixture(Json::parse(kRoutes)); }
  static void TearDownTestSuite() { server_.reset(); }
  // start_https_fixture reports a failed start without stopping and returns null. The fatal check
  // here keeps the test body from running and dereferencing that null.
  void SetUp() override { ASSERT_TRUE(server_); }

  struct Inlined {
    std::optional<std::string> data;
    std::string out, err;
  };
  // Runs one inlining with both streams captured, because the outcome shows in the log lines as
  // well as in the data. GoogleTest allows one capture per stream at a time, so both must be
  // collected before the next call.
  static Inlined inline_from(const HttpClient& client, const std::string& address) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Inlined got;
    got.data = inline_image_data_url(client, address, std::string(kReferer));
    got.err = testing::internal::GetCapturedStderr();
    got.out = testing::internal::GetCapturedStdout();
    return got;
  }

  static std::unique_ptr<FixtureServer> server_;
};

std::unique_ptr<FixtureServer> ImageInlineFetch::server_;

// Runs every kind of answer through one client and compares three things: the data URL, the line
// on each stream and the number of requests the server saw. A last fetch over HTTPS then checks
// the request headers.
TEST_F(ImageInlineFetch, DataUrlsByTheAnswer) {
  struct Case {
    std::string target;
    std::optional<std::string> data;
    std::string out, err;  // a line expected on each stream ("" for none)
  } cases[] = {
      {"/img/pixel.png", "data:image/png;base64," + std::string(kPixelBase64),
       "[RH img] ✓ 70 bytes (image/png) ← $A\n", ""},
      {"/img/webp", "data:image/webp;base64,UklGRg==", "(image/webp)", ""},
      // A malformed or non-picture type: the type by the address's extension.
      {"/img/odd.gif", "data:image/gif;base64,R0lGODlh", "(image/gif)", ""},
      {"/img/pic.png?x=1", "data:image/png;base64," + std::string(kPixelBase64), "(image/png)", ""},
      {"/img/page", "data:image/jpeg;base64,PGh0bWw+", "(image/jpeg)", ""},
      // Redirects are followed between http(s) addresses only.
      {"/img/moved", "data:image/png;base64," + std::string(kPixelBase64), "(image/png)", ""},
      {"/img/to-file.png", std::nullopt, "", "[RH img] fetch error for $A: "},
      {"/img/missing.png", std::nullopt, "", "[RH img] non-2xx status 404 Not Found for $A\n"},
      {"/img/empty.png", std::nullopt, "", ""},
      // The cap itself is accepted (checked by size below: "x" repeated).
      {"/img/exact", std::nullopt, "[RH img] ✓ 8000000 bytes (image/jpeg) ← $A\n", ""},
  };
  const auto client = make_image_client(fixture_settings(*server_));
  ASSERT_TRUE(client.ok()) << client.error();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // Plain HTTP here (quicker); the TLS road is taken below.
    const std::string address = server_->url(c.target);
    const Inlined got = inline_from(*client, address);
    // The server's address is known only at run time, so the table writes "$A" and the first
    // occurrence is replaced here. Expected texts without "$A" pass through unchanged.
    const auto with_address = [&](std::string line) {
      if (auto at = line.find("$A"); at != std::string::npos) line.replace(at, 2, address);
      return line;
    };
    // The table's data field is not compared for this case. 8,000,000 bytes are 2,666,666 groups
    // of three and two bytes over, so 2,666,667 groups of four characters, or 10,666,668. Each
    // full group "xxx" gives "eHh4", and the last two bytes give "eHg=" with one padding
    // character.
    if (c.target == "/img/exact") {
      const std::string prefix = "data:image/jpeg;base64,";
      ASSERT_TRUE(got.data);
      EXPECT_EQ(got.data->size(), prefix.size() + 10666668u);
      EXPECT_EQ(got.data->substr(0, prefix.size() + 8), prefix + "eHh4eHh4");
      EXPECT_EQ(got.data->substr(got.data->size() - 8), "eHh4eHg=");
    } else {
      EXPECT_EQ(got.data, c.data);
    }
    // An empty expectation means that no "[RH img]" line may appear on the stream. Other output is
    // allowed. The empty picture is silent on both streams and still gives no data.
    if (c.out.empty())
      EXPECT_EQ(got.out.find("[RH img]"), std::string::npos) << got.out;
    else
      EXPECT_NE(got.out.find(with_address(c.out)), std::string::npos) << got.out;
    if (c.err.empty())
      EXPECT_EQ(got.err.find("[RH img]"), std::string::npos) << got.err;
    else
      EXPECT_NE(got.err.find(with_address(c.err)), std::string::npos) << got.err;
    // One request for each target, failures included: a 404 or a refused redirect is not tried
    // again. For "/img/moved" this counts the first hop only, since the second has another target.
    EXPECT_EQ(requests_to(*server_, c.target).size(), 1u);
  }

  // Over HTTPS, trusting the test CA; the picture request carries the scraping user agent,
  // the referer and the image headers.
  const Inlined tls = inline_from(*client, server_->https_base_url() + "/img/pixel.png?tls");
  EXPECT_EQ(tls.data, "data:image/png;base64," + std::string(kPixelBase64));
  const auto requests = requests_to(*server_, "/img/pixel.png?tls");
  ASSERT_EQ(requests.size(), 1u);
  const Json& r = requests[0];
  EXPECT_EQ(r["scheme"], "https");
  EXPECT_EQ(FixtureServer::header(r, "User-Agent"), std::string(kScrapeUserAgent));
  EXPECT_EQ(FixtureServer::header(r, "Referer"), std::string(kReferer));
  EXPECT_EQ(FixtureServer::header(r, "Accept"),
            "image/avif,image/webp,image/apng,image/svg+xml,image/*,*/*;q=0.8");
  EXPECT_EQ(FixtureServer::header(r, "Sec-Fetch-Dest"), "image");
  EXPECT_EQ(FixtureServer::header(r, "Sec-Fetch-Mode"), "no-cors");
  EXPECT_EQ(FixtureServer::header(r, "Sec-Fetch-Site"), "cross-site");
}

// Two ways to pass the cap are covered: a length announced in the headers and a body whose length
// is left out. Besides the missing data, the server's own account of the answer shows that the
// transfer was broken off.
TEST_F(ImageInlineFetch, BodiesPastTheCapAreRefusedWithoutReadingThemWhole) {
  struct Case {
    std::string target;
    // The announced sizes are reported in full. Without an announced length the count stops at the
    // first byte past the cap, so a body of 50,000,000 bytes is reported as 8000001.
    std::string skipped;  // the size in the "skipping" line
  } cases[] = {
      {"/img/over", "8000001"},              // announced: refused before the body
      {"/img/huge", "50000000"},             // announced: refused before the body
      {"/img/huge-unannounced", "8000001"},  // refused once the body grows past the cap
  };
  const auto client = make_image_client(fixture_settings(*server_));
  ASSERT_TRUE(client.ok()) << client.error();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string address = server_->https_base_url() + c.target;
    const Inlined got = inline_from(*client, address);
    EXPECT_FALSE(got.data);
    EXPECT_NE(got.err.find("[RH img] skipping " + c.skipped + " bytes (over 8MB cap)\n"),
              std::string::npos)
        << got.err;
    EXPECT_EQ(got.out.find("[RH img]"), std::string::npos) << got.out;
    const auto requests = requests_to(*server_, c.target);
    // Fatal, because the request's id is read by index below.
    ASSERT_EQ(requests.size(), 1u);
    if (c.target == "/img/over") continue;  // a byte over: the socket buffers may take it all
    // The server may still be sending when the client gives up, so its record of the answer is
    // waited for before it is read.
    const auto answer = server_->wait_response(requests[0]["id"].get<long long>());
    ASSERT_TRUE(answer);
    EXPECT_FALSE((*answer)["completed"].get<bool>());
    EXPECT_LT((*answer)["bytesSent"].get<long long>(), 50000000);
  }
}

TEST_F(ImageInlineFetch, ThePrivateAddressGuardRefusesLoopbackBeforeAnyRequest) {
  // fixture_settings turns the guard off by default and applies these keys afterwards, so this
  // value replaces the default.
  auto settings = fixture_settings(*server_, {{"blockPrivateAddresses", true}});
  const auto client = make_image_client(settings);
  ASSERT_TRUE(client.ok()) << client.error();
  for (const std::string& base : {server_->https_base_url(), server_->https_ip_base_url()}) {
    const std::string target = "/img/pixel.png?guard";
    const Inlined got = inline_from(*client, base + target);
    EXPECT_FALSE(got.data);
    EXPECT_NE(got.err.find("[RH img] fetch error for " + base + target +
                           ": refused to connect to the private address"),
              std::string::npos)
        << got.err;
    // Both passes use the same target, so on the second pass the empty list covers both addresses.
    EXPECT_TRUE(requests_to(*server_, target).empty());
  }
}

}  // namespace
}  // namespace rh::scrape
