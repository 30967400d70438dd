// Blocking HTTP(S) client over libcurl: http and https only (requests and redirects),
// bodies capped while they are read, an optional guard against private and special-purpose
// addresses checked at connect time, on every redirect hop.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "scrape/settings.h"

struct sockaddr;    // <sys/socket.h>; declared here so it names the system's type
struct curl_slist;  // <curl/curl.h>

namespace rh::scrape {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpClientOptions {
  std::string user_agent;
  int max_redirects = 5;
  // False: a redirect answer is returned as it is, with its target in `redirect_url`, so
  // that the caller decides whether to follow it.
  bool follow_redirects = true;
  long timeout_ms = 15000;  // whole request: connect, redirects and body
  std::size_t max_body_bytes = 16 * 1024 * 1024;
  bool block_private_addresses = false;
  // The guard from the first redirect on, while the first request may reach any address:
  // the scrapers' configured hosts are trusted (the tests point them at loopback), the
  // places those hosts redirect to are not.
  bool block_private_redirects = false;
  std::string extra_ca_file;
};

struct HttpResponse {
  long status = 0;
  std::string reason;        // standard reason phrase of the status ("Not Found"), or empty
  std::string content_type;  // the raw header value, or empty when absent
  std::string final_url;     // address after redirects
  std::string redirect_url;  // absolute target of a redirect that was not followed, or empty
  std::string body;          // raw bytes
};

// A transport failure (refused address, timeout, TLS, too many redirects, a body past the
// cap) is an error text.
class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options);
  ~HttpClient();
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;

  Result<HttpResponse> get(const std::string& url, const Headers& headers = {}) const;
  const HttpClientOptions& options() const { return options_; }
  // Whether requests can be made at all: the library initialised and `extra_ca_file`
  // read (otherwise every get() fails with this error).
  Status setup_status() const;

  struct State;  // opaque: what is prepared once per client (the CA bundle)

 private:
  Result<HttpResponse> get_once(const std::string& url, const struct curl_slist* header_list,
                                bool guard, long timeout_ms, const std::string& where) const;

  HttpClientOptions options_;
  std::unique_ptr<const State> state_;
};

// The scraping client: desktop Safari user agent, 5 redirects, 15 s (from settings).
inline constexpr std::string_view kScrapeUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/17.0 Safari/605.1.15";
Result<HttpClient> make_scrape_client(const ScrapeSettings& settings);
// The scraping client's options from the settings (redirects, timeout, body cap, extra CA;
// the private-address guard on redirect hops only, as `blockPrivateAddresses` says) with
// another user agent.
HttpClientOptions scrape_client_options(const ScrapeSettings& settings,
                                        std::string_view user_agent = kScrapeUserAgent);
// A client for `options`, or the error that keeps it from making any request.
Result<HttpClient> make_client(HttpClientOptions options);

// Request header sets shared by several scrapers.
Headers browser_page_headers();
Headers browser_page_headers_english();
Headers feed_accept_header();

// "404 Not Found": the status and its standard reason phrase (just the number when unknown).
std::string status_with_reason(long status);

// True for addresses the private-address guard refuses: every block of the IANA IPv4 and
// IPv6 special-purpose address registries that is not globally reachable (loopback,
// private, link-local, shared, documentation, benchmarking, protocol assignments,
// discard-only, translation for local use, reserved, broadcast ...), multicast, the
// deprecated site-local block, and IPv4 addresses inside IPv6 (mapped, compatible, NAT64,
// 6to4) judged as the IPv4 address they carry.
bool is_blocked_address(const struct sockaddr* address);
bool is_blocked_ip_text(std::string_view ip);  // "10.0.0.1", "::ffff:127.0.0.1" ...

}  // namespace rh::scrape
