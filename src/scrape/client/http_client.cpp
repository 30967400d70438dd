// The blocking HTTP(S) client of the scrapers over libcurl's easy interface.
#include "scrape/client/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "scrape/log.h"

namespace rh::scrape {

struct HttpClient::State {
  std::string ca_blob;      // system roots + the extra CA file, when one is given
  std::string setup_error;  // why requests cannot be made, or empty
};

namespace {

CURLcode global_init() {
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return code;
}

struct EasyCloser {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistCloser {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyCloser>;
using Slist = std::unique_ptr<curl_slist, SlistCloser>;

struct Transfer {
  std::size_t max_body = 0;
  bool block_private = false;
  std::string body;
  std::string content_type;
  bool body_too_large = false;
  unsigned long long announced_length = 0;  // a Content-Length past the cap
  std::string refused_address;
};

bool iequals_prefix(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char a = static_cast<char>(text[i] | (text[i] >= 'A' && text[i] <= 'Z' ? 0x20 : 0));
    if (a != prefix[i]) return false;
  }
  return true;
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (n > t->max_body - t->body.size()) {  // body.size() never exceeds max_body
    t->body_too_large = true;
    return 0;  // aborts the transfer
  }
  t->body.append(data, n);
  return n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (iequals_prefix(line, "http/")) {
    t->content_type.clear();  // a new answer (after a redirect or an interim one)
  } else if (iequals_prefix(line, "content-type:")) {
    t->content_type = std::string(trim_ows(line.substr(13)));
  } else if (iequals_prefix(line, "content-length:")) {
    const std::string value(trim_ows(line.substr(15)));
    char* end = nullptr;
    errno = 0;
    const unsigned long long length = std::strtoull(value.c_str(), &end, 10);
    const bool overflow = errno == ERANGE;
    if (!value.empty() && value[0] != '-' && end != nullptr && *end == '\0' &&
        (overflow || length > t->max_body)) {
      t->announced_length = overflow ? ~0ULL : length;
      return 0;  // refuse at once, before any of the body is read
    }
  }
  return n;
}

curl_socket_t on_open_socket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  auto* t = static_cast<Transfer*>(user);
  if (t->block_private && is_blocked_address(&address->addr)) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (address->family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr, text,
                sizeof text);
    } else if (address->family == AF_INET6) {
      inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_addr, text,
                sizeof text);
    }
    t->refused_address = text;
    return CURL_SOCKET_BAD;
  }
  (void)purpose;
  return socket(address->family, address->socktype, address->protocol);
}

bool has_line_break(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

Result<std::string> read_file(const std::string& path, std::size_t max_bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return err("cannot open " + path);
  std::string text;
  char buf[16384];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    if (text.size() > max_bytes) return err(path + " is too large");
  }
  if (in.bad()) return err("cannot read " + path);
  return text;
}

// The system's root certificates as libcurl would load them: its built-in bundle path, or
// the usual bundle locations.
std::string system_ca_bundle() {
  std::vector<std::string> candidates;
  if (Easy probe{curl_easy_init()}) {
    char* path = nullptr;
    if (curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &path) == CURLE_OK && path != nullptr) {
      candidates.emplace_back(path);
    }
  }
  for (const char* p : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                        "/etc/ssl/cert.pem", "/etc/ssl/ca-bundle.pem"}) {
    candidates.emplace_back(p);
  }
  for (const auto& path : candidates) {
    auto text = read_file(path, 16 * 1024 * 1024);
    if (text && !text->empty()) return std::move(text).value();
  }
  return {};
}

std::unique_ptr<HttpClient::State> make_state(const HttpClientOptions& options) {
  auto state = std::make_unique<HttpClient::State>();
  if (global_init() != CURLE_OK) {
    state->setup_error = "the HTTP library could not be initialised";
    return state;
  }
  if (!options.extra_ca_file.empty()) {
    auto extra = read_file(options.extra_ca_file, 4 * 1024 * 1024);
    if (!extra) {
      state->setup_error = "extra CA file: " + extra.error();
    } else if (extra->find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
      state->setup_error = "extra CA file " + options.extra_ca_file + " holds no certificate";
    } else {
      state->ca_blob = system_ca_bundle();
      state->ca_blob.append("\n").append(*extra).append("\n");
    }
  }
  return state;
}

std::string_view reason_phrase(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return {};
  }
}

bool v4_blocked(std::uint32_t a) {  // host byte order
  const auto in = [a](std::uint32_t net, int bits) {
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (a & mask) == net;
  };
  return in(0x00000000, 8)      // "this network", 0.0.0.0 unspecified
         || in(0x0A000000, 8)   // 10/8 private
         || in(0x64400000, 10)  // 100.64/10 CGNAT
         || in(0x7F000000, 8)   // 127/8 loopback
         || in(0xA9FE0000, 16)  // 169.254/16 link-local
         || in(0xAC100000, 12)  // 172.16/12 private
         || in(0xC0A80000, 16)  // 192.168/16 private
         || in(0xE0000000, 4)   // 224/4 multicast
         || in(0xF0000000, 4);  // 240/4 reserved, 255.255.255.255 broadcast
}

std::uint32_t v4_at(const unsigned char* b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
         std::uint32_t{b[3]};
}

bool v6_blocked(const unsigned char* b) {
  bool zero_prefix96 = true;
  for (int i = 0; i < 10; ++i) zero_prefix96 = zero_prefix96 && b[i] == 0;
  const bool ffff = b[10] == 0xFF && b[11] == 0xFF;
  if (zero_prefix96 && ffff) return v4_blocked(v4_at(b + 12));  // ::ffff:a.b.c.d mapped
  if (zero_prefix96 && b[10] == 0 && b[11] == 0) {
    // ::/128 unspecified, ::1 loopback, and the deprecated compatible form ::a.b.c.d.
    return true;
  }
  if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B) {
    bool zeros = true;
    for (int i = 4; i < 12; ++i) zeros = zeros && b[i] == 0;
    if (zeros) return v4_blocked(v4_at(b + 12));  // 64:ff9b::/96 NAT64
  }
  if (b[0] == 0x20 && b[1] == 0x02) return v4_blocked(v4_at(b + 2));  // 2002::/16 6to4
  if ((b[0] & 0xFE) == 0xFC) return true;                             // fc00::/7 unique local
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;             // fe80::/10 link-local
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return true;             // fec0::/10 site-local
  if (b[0] == 0xFF) return true;                                      // ff00::/8 multicast
  return false;
}

}  // namespace

bool is_blocked_address(const struct sockaddr* address) {
  if (address == nullptr) return true;
  if (address->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    return v4_blocked(ntohl(in->sin_addr.s_addr));
  }
  if (address->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    return v6_blocked(in6->sin6_addr.s6_addr);
  }
  return true;  // other families never reach a public host
}

bool is_blocked_ip_text(std::string_view ip) {
  std::string text(ip);
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  if (const auto zone = text.find('%'); zone != std::string::npos) text.resize(zone);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return v4_blocked(ntohl(v4.s_addr));
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return v6_blocked(v6.s6_addr);
  return true;  // not an address: refused
}

std::string status_with_reason(long status) {
  std::string out = std::to_string(status);
  const std::string_view reason = reason_phrase(status);
  if (!reason.empty()) out.append(" ").append(reason);
  return out;
}

HttpClient::HttpClient(HttpClientOptions options)
    : options_(std::move(options)), state_(make_state(options_)) {}
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

Status HttpClient::setup_status() const {
  if (!state_) return err("the HTTP client was moved away");
  if (!state_->setup_error.empty()) return err(state_->setup_error);
  return Status::success();
}

Result<HttpResponse> HttpClient::get(const std::string& url, const Headers& headers) const {
  if (Status setup = setup_status(); !setup) return err(setup.error());
  if (!iequals_prefix(url, "http://") && !iequals_prefix(url, "https://")) {
    return err("only http and https addresses are fetched: " + std::string(log_address(url)));
  }
  Easy easy{curl_easy_init()};
  if (!easy) return err("the HTTP library could not create a request");
  CURL* h = easy.get();

  Slist header_list;
  for (const auto& [name, value] : headers) {
    if (name.empty() || has_line_break(name) || has_line_break(value) ||
        name.find(':') != std::string::npos) {
      return err("invalid request header: " + debug_quoted(name));
    }
    // "Name;" sends a header with an empty value ("Name:" would remove it).
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
    if (grown == nullptr) return err("out of memory building request headers");
    (void)header_list.release();
    header_list.reset(grown);
  }

  Transfer t;
  t.max_body = options_.max_body_bytes;
  t.block_private = options_.block_private_addresses;
  char error_buffer[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, options_.follow_redirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(std::max(options_.max_redirects, 0)));
  if (options_.timeout_ms > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, options_.timeout_ms);
  if (!options_.user_agent.empty()) {
    curl_easy_setopt(h, CURLOPT_USERAGENT, options_.user_agent.c_str());
  }
  if (header_list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // every decoding libcurl has
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  if (options_.block_private_addresses) {
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, on_open_socket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &t);
    // The guard must see the real peer, so no proxy stands between.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
  }
  if (!state_->ca_blob.empty()) {
    curl_blob blob{};
    blob.data = const_cast<char*>(state_->ca_blob.data());
    blob.len = state_->ca_blob.size();
    blob.flags = CURL_BLOB_NOCOPY;
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }

  const CURLcode code = curl_easy_perform(h);
  const std::string where = std::string(log_address(url));
  if (!t.refused_address.empty()) {
    return err("refused to connect to the private address " + t.refused_address + " (" + where +
               ")");
  }
  if (t.announced_length != 0) {
    return err("response body too large: Content-Length " + std::to_string(t.announced_length) +
               " exceeds the cap of " + std::to_string(options_.max_body_bytes) + " bytes (" +
               where + ")");
  }
  if (t.body_too_large) {
    return err("response body exceeds the cap of " + std::to_string(options_.max_body_bytes) +
               " bytes (" + where + ")");
  }
  if (code == CURLE_TOO_MANY_REDIRECTS) {
    return err("too many redirects (more than " +
               std::to_string(std::max(options_.max_redirects, 0)) + ") (" + where + ")");
  }
  if (code != CURLE_OK) {
    std::string detail = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
    return err("request failed: " + detail + " (" + where + ")");
  }

  HttpResponse response;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  response.reason = std::string(reason_phrase(response.status));
  char* effective = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
    response.final_url = effective;
  } else {
    response.final_url = url;
  }
  char* target = nullptr;
  if (!options_.follow_redirects &&
      curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target) {
    response.redirect_url = target;
  }
  response.content_type = std::move(t.content_type);
  response.body = std::move(t.body);
  return response;
}

HttpClientOptions scrape_client_options(const ScrapeSettings& settings,
                                        std::string_view user_agent) {
  HttpClientOptions options;
  options.user_agent = std::string(user_agent);
  options.max_redirects = settings.scrape_max_redirects;
  options.timeout_ms = settings.scrape_timeout_ms;
  options.max_body_bytes = settings.max_body_bytes;
  options.block_private_addresses = false;  // scrapes go to the configured hosts
  options.extra_ca_file = settings.extra_ca_file;
  return options;
}

Result<HttpClient> make_client(HttpClientOptions options) {
  HttpClient client(std::move(options));
  if (Status setup = client.setup_status(); !setup) return err(setup.error());
  return client;
}

Result<HttpClient> make_scrape_client(const ScrapeSettings& settings) {
  return make_client(scrape_client_options(settings));
}

Headers browser_page_headers() {
  return {{"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
          {"Accept-Language", "en-US,en;q=0.9,sk;q=0.8"}};
}

Headers browser_page_headers_english() {
  return {{"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
          {"Accept-Language", "en-US,en;q=0.9"}};
}

Headers feed_accept_header() {
  return {{"Accept", "application/rss+xml,application/xml,text/xml"}};
}

}  // namespace rh::scrape
