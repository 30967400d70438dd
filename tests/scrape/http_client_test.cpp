// The scraping HTTP client against the loopback fixture server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <fstream>

#include "scrape/client/http_client.h"
#include "support/fixture_server.h"

namespace rh::scrape {
namespace {

using rh::test::FixtureServer;

// A proxy named in the environment could take the loopback requests away from the fixture server.
// Both spellings are cleared because programs differ in which they read.
void clear_proxies() {
  for (const char* name :
       {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    unsetenv(name);
  }
}

// Returns null when the server does not start, after recording the failure, so each caller must
// assert on the pointer before using it. EXPECT is used because gtest's ASSERT macros return void
// and cannot stand in a function that returns a value. The environment is cleared first, so
// clients made afterwards see no proxy.
std::unique_ptr<FixtureServer> start_server(const Json& routes, bool https = false) {
  clear_proxies();
  auto started = FixtureServer::start(routes, FixtureServer::Options{https});
  EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error());
  if (!started.ok()) return nullptr;
  return std::move(started).value();
}

// Fills in the user agent only when the caller left it empty. The remaining options pass through
// unchanged, so a test sets just the limits or guards it is about.
HttpClient client_with(HttpClientOptions options) {
  if (options.user_agent.empty()) options.user_agent = "RavloHubTest/1.0";
  return HttpClient(std::move(options));
}

// Resident memory of this process in bytes.
long long resident_bytes() {
  // The first two fields of statm are the total and the resident size, both in pages, so the
  // second is multiplied by the page size. If the file cannot be read, the result is 0.
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

TEST(HttpClient, SendsUserAgentAndHeadersAndReadsTheAnswer) {
  auto server = start_server(Json::parse(R"([
    {"path": "/hello", "body": "hi there",
     "headers": {"Content-Type": "text/plain; charset=UTF-8"}}])"));
  ASSERT_TRUE(server);
  const HttpClient client = client_with({});
  auto got = client.get(server->url("/hello"),
                        {{"X-Test", "yes"}, {"Accept", "text/html"}, {"X-Empty", ""}});
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->reason, "OK");
  // The header value is kept whole, with its charset parameter, not cut down to the media type.
  EXPECT_EQ(got->content_type, "text/plain; charset=UTF-8");
  EXPECT_EQ(got->body, "hi there");
  // With no redirect the final address is the requested one.
  EXPECT_EQ(got->final_url, server->url("/hello"));

  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "GET");
  EXPECT_EQ(requests[0]["path"], "/hello");
  EXPECT_EQ(FixtureServer::header(requests[0], "user-agent"), "RavloHubTest/1.0");
  EXPECT_EQ(FixtureServer::header(requests[0], "X-Test"), "yes");
  EXPECT_EQ(FixtureServer::header(requests[0], "Accept"), "text/html");
  // A header with an empty value is sent as such and not dropped: header() would give nullopt for
  // an absent one.
  EXPECT_EQ(FixtureServer::header(requests[0], "X-Empty"), "");
}

TEST(HttpClient, ScrapeClientUsesTheBrowserUserAgentAndHeaderSets) {
  auto server = start_server(Json::parse(R"([{"path": "/page", "body": "<html></html>"}])"));
  ASSERT_TRUE(server);
  ScrapeSettings settings;
  auto client = make_scrape_client(settings);
  ASSERT_TRUE(client.ok()) << client.error();
  EXPECT_EQ(client->options().max_redirects, 5);
  EXPECT_EQ(client->options().timeout_ms, 15000);
  // The two guards are separate: the configured first address may be private, while redirect
  // targets may not.
  EXPECT_FALSE(client->options().block_private_addresses);
  EXPECT_TRUE(client->options().block_private_redirects);
  // The setting named block_private_addresses drives the redirect guard of the client options, not
  // the guard on the first address.
  settings.block_private_addresses = false;
  EXPECT_FALSE(scrape_client_options(settings).block_private_redirects);
  ASSERT_TRUE(client->get(server->url("/page"), browser_page_headers()).ok());
  ASSERT_TRUE(client->get(server->url("/page"), feed_accept_header()).ok());
  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(FixtureServer::header(requests[0], "User-Agent"), std::string(kScrapeUserAgent));
  EXPECT_EQ(FixtureServer::header(requests[0], "Accept"),
            "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
  EXPECT_EQ(FixtureServer::header(requests[0], "Accept-Language"), "en-US,en;q=0.9,sk;q=0.8");
  EXPECT_EQ(FixtureServer::header(requests[1], "Accept"),
            "application/rss+xml,application/xml,text/xml");
}

TEST(HttpClient, HeaderSets) {
  const Headers english = browser_page_headers_english();
  ASSERT_EQ(english.size(), 2u);
  EXPECT_EQ(english[0].second, "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
  // The whole pair is compared, so both the name and the value are fixed. Unlike the set from
  // browser_page_headers(), this one does not list sk.
  EXPECT_EQ(english[1], (std::pair<std::string, std::string>{"Accept-Language", "en-US,en;q=0.9"}));
}

// An error status is still a successful get(): ok() says that an answer came back, so callers must
// look at status themselves.
TEST(HttpClient, MatchesTheQueryAndReportsStatuses) {
  auto server = start_server(Json::parse(R"([
    {"path": "/q", "query": "a=1&b=2", "body": "exact"},
    {"path": "/missing", "status": 404, "body": "nope"},
    {"path": "/odd", "status": 599, "body": ""},
    {"path": "/limited", "status": 429}])"));
  ASSERT_TRUE(server);
  const HttpClient client = client_with({});
  auto exact = client.get(server->url("/q?a=1&b=2"));
  ASSERT_TRUE(exact.ok()) << exact.error();
  EXPECT_EQ(exact->body, "exact");
  EXPECT_EQ(exact->content_type, "");  // no Content-Type header
  // The route asks for the whole query a=1&b=2, so a=1 alone matches nothing and the server
  // answers 404.
  auto other = client.get(server->url("/q?a=1"));
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other->status, 404);
  EXPECT_EQ(other->reason, "Not Found");
  auto odd = client.get(server->url("/odd"));
  ASSERT_TRUE(odd.ok());
  EXPECT_EQ(odd->status, 599);
  // A status without a known phrase leaves the reason empty; it is not an error.
  EXPECT_EQ(odd->reason, "");
  auto limited = client.get(server->url("/limited"));
  ASSERT_TRUE(limited.ok());
  EXPECT_EQ(status_with_reason(limited->status), "429 Too Many Requests");
}

// Codes without a phrase, zero and negatives included, give the bare number with no trailing
// space.
TEST(HttpClient, StatusWithReason) {
  const std::pair<long, const char*> cases[] = {
      {200, "200 OK"},
      {301, "301 Moved Permanently"},
      {404, "404 Not Found"},
      {418, "418 I'm a teapot"},
      {503, "503 Service Unavailable"},
      {599, "599"},
      {0, "0"},
      {-1, "-1"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(status_with_reason(status), text) << status;
}

// Three redirects with different statuses lead to /final, so a full walk takes four requests. The
// first hop carries its own Content-Type, which must not leak into the final answer.
Json redirect_chain() {
  return Json::parse(R"([
    {"path": "/r1", "redirect": "/r2", "headers": {"Content-Type": "text/html"}},
    {"path": "/r2", "status": 301, "redirect": "/r3"},
    {"path": "/r3", "status": 307, "redirect": "/final"},
    {"path": "/final", "body": "{}", "headers": {"Content-Type": "application/json"}}])");
}

TEST(HttpClient, FollowsRedirectsUpToTheLimit) {
  auto server = start_server(redirect_chain());
  ASSERT_TRUE(server);
  HttpClientOptions three;
  // Exactly as many as the chain has: the limit is inclusive and counts redirects, not requests.
  three.max_redirects = 3;
  auto got = client_with(three).get(server->url("/r1"));
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->final_url, server->url("/final"));
  EXPECT_EQ(got->content_type, "application/json");  // the final answer's header
  EXPECT_EQ(server->requests().size(), 4u);
}

// Going over the limit is an error, not a return of the last redirect answer. Limit 0 refuses the
// very first redirect.
TEST(HttpClient, RefusesMoreRedirectsThanTheLimit) {
  auto server = start_server(redirect_chain());
  ASSERT_TRUE(server);
  for (int limit : {0, 1, 2}) {
    HttpClientOptions options;
    options.max_redirects = limit;
    auto got = client_with(options).get(server->url("/r1"));
    ASSERT_FALSE(got.ok()) << limit;
    EXPECT_NE(got.error().find("too many redirects"), std::string::npos) << got.error();
  }
  // The request log covers all three rounds. Even limit 2 stops at /r3, whose redirect would be
  // the third.
  for (const Json& r : server->requests()) EXPECT_NE(r["path"], "/final");
}

// The first address is plain http here, so a check of the caller's address alone would not be
// enough: the scheme of each redirect target has to be checked as well.
TEST(HttpClient, RefusesRedirectsToOtherSchemes) {
  auto server = start_server(Json::parse(R"([
    {"path": "/to-file", "redirect": "file:///etc/passwd"},
    {"path": "/to-ftp", "redirect": "ftp://127.0.0.1:9/x"},
    {"path": "/to-gopher", "redirect": "gopher://127.0.0.1:9/x"},
    {"path": "/to-dict", "redirect": "dict://127.0.0.1:9/x"}])"));
  ASSERT_TRUE(server);
  const HttpClient client = client_with({});
  for (const char* path : {"/to-file", "/to-ftp", "/to-gopher", "/to-dict"}) {
    auto got = client.get(server->url(path));
    ASSERT_FALSE(got.ok()) << path;
    EXPECT_EQ(got.error().find("passwd\n"), std::string::npos);
  }
  EXPECT_EQ(server->requests().size(), 4u);  // only the first hop of each
}

TEST(HttpClient, RefusesNonHttpAddresses) {
  const HttpClient client = client_with({});
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "",
                          "127.0.0.1/x", "javascript:alert(1)"}) {
    auto got = client.get(url);
    ASSERT_FALSE(got.ok()) << url;
    EXPECT_NE(got.error().find("only http and https"), std::string::npos) << got.error();
  }
}

TEST(HttpClient, RefusesHeaderLineBreaks) {
  auto server = start_server(Json::parse(R"([{"path": "/x", "body": "x"}])"));
  ASSERT_TRUE(server);
  const HttpClient client = client_with({});
  // Sent as it stands, this value would end its line and add X-Injected as a second header. The
  // calls below try a line break in the name and an empty name.
  EXPECT_FALSE(client.get(server->url("/x"), {{"X-A", "1\r\nX-Injected: 1"}}).ok());
  EXPECT_FALSE(client.get(server->url("/x"), {{"X-A\n", "1"}}).ok());
  EXPECT_FALSE(client.get(server->url("/x"), {{"", "1"}}).ok());
  // The refusal comes before anything is sent; the client does not strip the bad header and carry
  // on.
  EXPECT_TRUE(server->requests().empty());
}

TEST(HttpClient, CapsAStreamedBodyWithoutBufferingIt) {
  // 50 MB without a Content-Length: only the cap while reading can stop it.
  auto server = start_server(Json::parse(R"([
    {"path": "/huge", "bodyBytes": 50000000, "contentLength": "omit"},
    {"path": "/huge-chunked", "bodyBytes": 50000000, "chunked": true}])"));
  ASSERT_TRUE(server);
  HttpClientOptions options;
  // 1 MiB, which is the 1048576 in the expected message.
  options.max_body_bytes = 1024 * 1024;
  const HttpClient client = client_with(options);
  for (const char* path : {"/huge", "/huge-chunked"}) {
    // Taken right before the request, so that the growth covers this download and not the earlier
    // one.
    const long long before = resident_bytes();
    auto got = client.get(server->url(path));
    const long long grown = resident_bytes() - before;
    ASSERT_FALSE(got.ok()) << path;
    EXPECT_NE(got.error().find("exceeds the cap of 1048576 bytes"), std::string::npos)
        << got.error();
    // The bound is loose on purpose: 20 MiB leaves room for ordinary allocation beside the 1 MiB
    // cap, yet holding the 50 MB body would break it.
    EXPECT_LT(grown, 20LL * 1024 * 1024) << path;
  }
  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const Json& request : requests) {
    // The server may finish its record after the client has given up, so the test waits for the
    // answer belonging to this request id. An uncompleted answer with fewer bytes sent shows that
    // the client ended the transfer and did not read on and throw the rest away.
    const auto answer = server->wait_response(request["id"].get<long long>());
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE((*answer)["completed"].get<bool>());
    EXPECT_LT((*answer)["bytesSent"].get<long long>(), 50000000LL);
  }
}

// The announced length is judged by itself. /claims sends four bytes but announces 99999999999, a
// number too large for 32 bits, and is refused for the announcement. The error text tells this
// refusal apart from the one made while reading.
TEST(HttpClient, RefusesAnAnnouncedLengthOverTheCap) {
  auto server = start_server(Json::parse(R"([
    {"path": "/big", "bodyBytes": 3000000},
    {"path": "/claims", "body": "tiny", "contentLength": 99999999999},
    {"path": "/exact", "bodyBytes": 1000}])"));
  ASSERT_TRUE(server);
  HttpClientOptions options;
  options.max_body_bytes = 1000;
  const HttpClient client = client_with(options);
  auto big = client.get(server->url("/big"));
  ASSERT_FALSE(big.ok());
  EXPECT_NE(big.error().find("Content-Length 3000000 exceeds the cap of 1000 bytes"),
            std::string::npos)
      << big.error();
  auto claims = client.get(server->url("/claims"));
  ASSERT_FALSE(claims.ok());
  EXPECT_NE(claims.error().find("Content-Length 99999999999"), std::string::npos) << claims.error();
  // A body of exactly the cap, 1000 bytes, is accepted: only more than the cap is refused.
  auto exact = client.get(server->url("/exact"));
  ASSERT_TRUE(exact.ok()) << exact.error();
  EXPECT_EQ(exact->body.size(), 1000u);
}

// Ten bytes sent three at a time arrive as 3, 3, 3 and 1. The pieces must be joined in order, and
// a pause between them must not be taken for the end.
TEST(HttpClient, ReadsADrippedBody) {
  auto server = start_server(Json::parse(R"([
    {"path": "/drip", "body": "abcdefghij", "dripBytes": 3, "dripIntervalMs": 10}])"));
  ASSERT_TRUE(server);
  auto got = client_with({}).get(server->url("/drip"));
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->body, "abcdefghij");
}

TEST(HttpClient, GivesUpAfterItsTimeout) {
  auto server = start_server(Json::parse(R"([{"path": "/slow", "body": "x", "delayMs": 5000}])"));
  ASSERT_TRUE(server);
  HttpClientOptions options;
  // Far below the 5000 ms the server waits, so the request can only end by the timeout.
  options.timeout_ms = 200;
  auto got = client_with(options).get(server->url("/slow"));
  ASSERT_FALSE(got.ok());
  EXPECT_NE(got.error().find("request failed"), std::string::npos) << got.error();
}

TEST(HttpClient, TrustsTheExtraCaBesideTheSystemRoots) {
  // The last argument turns on HTTPS; the server then has a CA file of its own, which the test
  // needs below.
  auto server = start_server(Json::parse(R"([{"path": "/secure", "body": "tls ok"}])"), true);
  ASSERT_TRUE(server);
  ASSERT_FALSE(server->ca_file().empty());
  HttpClientOptions options;
  options.extra_ca_file = server->ca_file();
  const HttpClient client = client_with(options);
  // Loading the CA can fail while the client is being built, so it is checked here first;
  // otherwise such a failure would show up only as a failed request.
  ASSERT_TRUE(client.setup_status().ok());
  // Both a host name and an IP address are tried, since certificate checking matches the two kinds
  // against different entries.
  for (const std::string& base : {server->https_base_url(), server->https_ip_base_url()}) {
    auto got = client.get(base + "/secure");
    ASSERT_TRUE(got.ok()) << base << ": " << got.error();
    EXPECT_EQ(got->body, "tls ok");
  }
  // Counted before the untrusted attempt below, so only the two trusted requests are in the log.
  ASSERT_EQ(server->requests().size(), 2u);
  EXPECT_EQ(server->requests()[0]["scheme"], "https");

  // Without the test CA the certificate is refused.
  auto untrusted = client_with({}).get(server->https_base_url() + "/secure");
  EXPECT_FALSE(untrusted.ok());

  // The scrape client takes the extra CA from the settings.
  ScrapeSettings settings;
  settings.extra_ca_file = server->ca_file();
  auto scrape = make_scrape_client(settings);
  ASSERT_TRUE(scrape.ok()) << scrape.error();
  EXPECT_TRUE(scrape->get(server->https_base_url() + "/secure").ok());
}

// Construction itself does not report the bad file. The error is kept in setup_status(), and later
// requests on that client fail too.
TEST(HttpClient, AnUnreadableExtraCaFileIsAnError) {
  HttpClientOptions options;
  options.extra_ca_file = "/nonexistent/ca.pem";
  const HttpClient client = client_with(options);
  ASSERT_FALSE(client.setup_status().ok());
  // The error can reach a page (through a command that fetches): it names no path.
  EXPECT_EQ(client.setup_status().error(), "extra CA file (extraCaFile): cannot open the file");
  // The address does not matter: the request must fail, and its error must not reveal the file's
  // path either.
  auto got = client.get("http://127.0.0.1:9/");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().find("/nonexistent"), std::string::npos) << got.error();
  ScrapeSettings settings;
  settings.extra_ca_file = "/nonexistent/ca.pem";
  // The factory hands the setup error to its caller instead of returning a client that cannot
  // fetch.
  EXPECT_FALSE(make_scrape_client(settings).ok());
}

// Turns on the guard that also covers the first address, unlike the redirect guard tested further
// down.
TEST(HttpClient, PrivateAddressGuardRefusesLoopbackWhenOn) {
  auto server = start_server(Json::parse(R"([{"path": "/x", "body": "x"}])"));
  ASSERT_TRUE(server);
  HttpClientOptions guarded;
  guarded.block_private_addresses = true;
  const HttpClient client = client_with(guarded);
  const std::string port = std::to_string(server->http_port());
  for (const std::string& url : {server->url("/x"), "http://localhost:" + port + "/x",
                                 "http://[::1]:" + port + "/x", "http://127.1:" + port + "/x"}) {
    auto got = client.get(url);
    ASSERT_FALSE(got.ok()) << url;
    EXPECT_NE(got.error().find("refused to connect to the private address"), std::string::npos)
        << got.error();
  }
  // Refused before a request goes out, not after an answer has come in.
  EXPECT_TRUE(server->requests().empty());

  // The same route works with the guard off, so the refusals above come from the guard and not
  // from a dead server.
  HttpClientOptions open;
  open.block_private_addresses = false;
  auto allowed = client_with(open).get(server->url("/x"));
  ASSERT_TRUE(allowed.ok()) << allowed.error();
  EXPECT_EQ(allowed->body, "x");
}

// A configured host may be loopback (the tests' own fixture), but what it redirects to is
// checked on every hop: into a private address only with the guard off.
TEST(HttpClient, TheRedirectGuardChecksEveryHopButTheFirst) {
  // Started without routes because the redirect targets contain the port, which is known only once
  // the server runs. The routes are set afterwards.
  auto server = start_server(Json::array());
  ASSERT_TRUE(server);
  const std::string port = std::to_string(server->http_port());
  const std::string by_name = "http://localhost:" + port;
  ASSERT_TRUE(
      server
          ->set_routes(Json::array({
              {{"path", "/to-literal"}, {"redirect", server->url("/landed")}},
              {{"path", "/to-v6"}, {"redirect", "http://[::ffff:127.0.0.1]:" + port + "/landed"}},
              {{"path", "/to-name"}, {"redirect", by_name + "/landed"}},
              {{"path", "/same-host"}, {"redirect", "/landed"}},
              {{"path", "/two-hops"}, {"status", 301}, {"redirect", "/to-literal"}},
              {{"path", "/landed"}, {"body", "arrived"}},
          }))
          .ok());
  HttpClientOptions guarded;
  guarded.block_private_redirects = true;
  HttpClientOptions open;
  open.block_private_redirects = false;
  // Each is refused at its first redirect, after one request.
  const std::string firsts[] = {by_name + "/to-literal", server->url("/to-v6"),
                                server->url("/to-name"), server->url("/same-host"),
                                server->url("/two-hops")};
  // The five starts cover a literal address, an IPv4-mapped IPv6 address, a name, a relative
  // redirect to the same host and a chain. Staying on the host first asked for is no exception to
  // the guard.
  for (const std::string& first : firsts) {
    // The server's log keeps growing over the rounds, so only the difference belongs to this
    // request.
    const std::size_t before = server->requests().size();
    auto refused = client_with(guarded).get(first);
    ASSERT_FALSE(refused.ok()) << first;
    EXPECT_EQ(refused.error().rfind("refused to connect to the private address ", 0), 0u)
        << refused.error();
    // The error names the address the caller asked for, not just the hop that was refused.
    EXPECT_NE(refused.error().find("(" + first + ")"), std::string::npos) << refused.error();
    EXPECT_EQ(server->requests().size() - before, 1u) << first;

    // Each start is repeated without the guard, which proves that its redirects lead to /landed
    // when allowed.
    auto arrived = client_with(open).get(first);
    ASSERT_TRUE(arrived.ok()) << first << ": " << arrived.error();
    EXPECT_EQ(arrived->body, "arrived");
  }
  // The first request itself is the caller's choice.
  auto direct = client_with(guarded).get(server->url("/landed"));
  ASSERT_TRUE(direct.ok()) << direct.error();
  EXPECT_EQ(direct->body, "arrived");
}

TEST(HttpClient, RedirectsKeepTheHeadersButNotCredentialsForAnotherHost) {
  auto server = start_server(Json::array());
  ASSERT_TRUE(server);
  // Reaches the same server under another host name. For credentials the host name decides, not
  // the machine behind it.
  const std::string by_name = "http://localhost:" + std::to_string(server->http_port());
  ASSERT_TRUE(server
                  ->set_routes(Json::array({
                      {{"path", "/same"}, {"redirect", "/end"}},
                      {{"path", "/other"}, {"redirect", by_name + "/end"}},
                      {{"path", "/end"}, {"body", "end"}},
                  }))
                  .ok());
  // Two headers that carry credentials and one that does not, so the test can tell them apart
  // after a redirect.
  const Headers headers = {{"Cookie", "c=1"}, {"Authorization", "Bearer t"}, {"X-Keep", "k"}};
  const HttpClient client = client_with({});
  ASSERT_TRUE(client.get(server->url("/same"), headers).ok());
  ASSERT_TRUE(client.get(server->url("/other"), headers).ok());
  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 4u);
  // The log holds /same, /end, /other, /end in that order. Entry 1 is the redirect within one
  // host, which keeps the credentials; entry 3 is the one to localhost, which must lose them.
  EXPECT_EQ(FixtureServer::header(requests[1], "Cookie"), "c=1");
  EXPECT_EQ(FixtureServer::header(requests[1], "Authorization"), "Bearer t");
  EXPECT_EQ(FixtureServer::header(requests[3], "Cookie"), std::nullopt);
  EXPECT_EQ(FixtureServer::header(requests[3], "Authorization"), std::nullopt);
  for (const Json& r : requests) EXPECT_EQ(FixtureServer::header(r, "X-Keep"), "k");
}

TEST(BlockedAddress, IpTextTable) {
  const std::pair<const char*, bool> cases[] = {
      // IPv4
      {"0.0.0.0", true},
      {"0.1.2.3", true},
      {"10.0.0.1", true},
      {"10.255.255.255", true},
      {"11.0.0.1", false},
      {"100.63.255.255", false},
      {"100.64.0.1", true},
      {"100.127.255.255", true},
      {"100.128.0.0", false},
      {"127.0.0.1", true},
      {"127.255.255.254", true},
      {"169.254.169.254", true},
      {"169.255.0.1", false},
      {"172.15.255.255", false},
      {"172.16.0.1", true},
      {"172.31.255.255", true},
      {"172.32.0.0", false},
      {"192.168.0.1", true},
      {"192.169.0.1", false},
      {"224.0.0.1", true},
      {"239.255.255.250", true},
      {"240.0.0.1", true},
      {"255.255.255.255", true},
      {"8.8.8.8", false},
      {"1.1.1.1", false},
      {"93.184.216.34", false},
      // IPv6
      {"::", true},
      {"::1", true},
      {"[::1]", true},
      {"fc00::1", true},
      {"fd12:3456::1", true},
      {"fe80::1", true},
      {"fe80::1%eth0", true},
      {"febf::1", true},
      {"fec0::1", true},
      {"ff02::1", true},
      {"ff0e::1", true},
      {"2001:4860:4860::8888", false},
      {"2606:4700:4700::1111", false},
      {"2a00:1450:4001::200e", false},
      // IPv4-mapped, compatible, NAT64 and 6to4 forms
      {"::ffff:127.0.0.1", true},
      {"::ffff:7f00:1", true},
      {"::ffff:10.1.2.3", true},
      {"::ffff:172.16.0.1", true},
      {"::ffff:192.168.1.1", true},
      {"::ffff:169.254.169.254", true},
      {"::ffff:100.64.0.1", true},
      {"::ffff:224.0.0.1", true},
      {"::ffff:0.0.0.0", true},
      {"::ffff:255.255.255.255", true},
      {"::ffff:8.8.8.8", false},
      {"::127.0.0.1", true},
      {"64:ff9b::10.0.0.1", true},
      {"64:ff9b::8.8.8.8", false},
      {"2002:7f00:1::", true},
      {"2002:0808:0808::", false},
      // Not addresses: refused
      {"", true},
      {"localhost", true},
      {"127.1", true},
      {"1.2.3.4.5", true},
      {"::ffff:1.2.3", true},
      {"999.1.1.1", true},
      // The special-purpose registries' blocks that are not globally reachable, with a
      // reachable neighbour of each edge.
      {"192.0.0.1", true},
      {"192.0.0.8", true},
      {"192.0.0.9", false},  // anycast assignments inside the protocol block
      {"192.0.0.10", false},
      {"192.0.0.255", true},
      {"192.0.1.0", false},
      {"191.255.255.255", false},
      {"192.0.2.1", true},
      {"192.0.3.0", false},
      {"192.88.99.1", true},
      {"198.17.255.255", false},
      {"198.18.0.1", true},
      {"198.19.255.255", true},
      {"198.20.0.0", false},
      {"198.51.100.7", true},
      {"198.51.101.0", false},
      {"203.0.113.9", true},
      {"203.0.112.255", false},
      {"203.0.114.0", false},
      {"::ffff:198.18.0.1", true},
      {"::ffff:203.0.113.1", true},
      {"2001:db8::1", true},
      {"2001:db8:ffff::1", true},
      {"2001:db9::1", false},
      {"64:ff9b:1::1", true},
      {"64:ff9b:1:ffff::10.0.0.1", true},
      {"64:ff9b:2::1", false},
      {"64:ff9b::198.51.100.1", true},  // NAT64 of a documentation address
      {"2002:c000:0201::", true},       // 6to4 of 192.0.2.1
      {"100::1", true},
      {"100:0:0:1::1", true},
      {"100:0:0:2::1", false},
      {"2001::1", true},  // Teredo
      {"2001:2::1", true},
      {"2001:1::1", false},
      {"2001:1::2", false},
      {"2001:1::4", true},
      {"2001:3::1", false},
      {"2001:4:112::1", false},
      {"2001:10::1", true},  // deprecated ORCHID
      {"2001:20::1", false},
      {"2001:1ff::1", true},
      {"2001:200::1", false},
      {"3fff::1", true},
      {"3fff:0fff::1", true},
      {"3fff:1000::1", false},
      {"5f00::1", true},
      {"5f01::1", false},
  };
  // Uses EXPECT and prints the address, so one run lists all the wrong rows.
  for (const auto& [ip, blocked] : cases) EXPECT_EQ(is_blocked_ip_text(ip), blocked) << ip;
}

// The same rules applied to binary socket addresses. inet_pton writes the bytes in network order,
// as a real connection would have them.
TEST(BlockedAddress, SocketAddresses) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  inet_pton(AF_INET, "192.168.1.1", &v4.sin_addr);
  EXPECT_TRUE(is_blocked_address(reinterpret_cast<sockaddr*>(&v4)));
  inet_pton(AF_INET, "8.8.4.4", &v4.sin_addr);
  EXPECT_FALSE(is_blocked_address(reinterpret_cast<sockaddr*>(&v4)));

  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  // An IPv4 loopback address inside an IPv6 socket address must be unwrapped before it is judged.
  inet_pton(AF_INET6, "::ffff:127.0.0.1", &v6.sin6_addr);
  EXPECT_TRUE(is_blocked_address(reinterpret_cast<sockaddr*>(&v6)));
  inet_pton(AF_INET6, "2001:4860:4860::8844", &v6.sin6_addr);
  EXPECT_FALSE(is_blocked_address(reinterpret_cast<sockaddr*>(&v6)));

  sockaddr other{};
  // A family that is neither IPv4 nor IPv6 cannot be judged, so it counts as blocked, and so does
  // a null pointer. A new family would have to be allowed explicitly.
  other.sa_family = AF_UNIX;
  EXPECT_TRUE(is_blocked_address(&other));
  EXPECT_TRUE(is_blocked_address(nullptr));
}

TEST(HttpClient, MovedClientStillWorks) {
  auto server = start_server(Json::parse(R"([{"path": "/x", "body": "moved"}])"));
  ASSERT_TRUE(server);
  HttpClient first = client_with({});
  // The move must carry over all that a request needs, since only the new object is used from here
  // on. Functions such as client_with return clients by value, so they rely on clients staying
  // usable when handed on.
  HttpClient second = std::move(first);
  auto got = second.get(server->url("/x"));
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->body, "moved");
}

}  // namespace
}  // namespace rh::scrape
