// The blocking HTTP(S) client of the scrapers over libcurl's easy interface.
#include "scrape/client/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "scrape/log.h"

namespace rh::scrape {

// Filled once by make_state and only read afterwards. An empty ca_blob means that libcurl's own
// certificate defaults apply.
struct HttpClient::State {
  std::string ca_blob;      // system roots + the extra CA file, when one is given
  std::string setup_error;  // why requests cannot be made, or empty
};

namespace {

// The result is kept, so after a failed initialisation every later client reports the same failure
// instead of trying again.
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

// What the libcurl callbacks and get_once share during one request. The callbacks can only abort;
// they leave the reason in body_too_large, announced_length or refused_address, and get_once turns
// it into an error text.
struct Transfer {
  std::size_t max_body = 0;
  bool block_private = false;
  std::string body;
  std::string content_type;
  bool body_too_large = false;
  unsigned long long announced_length = 0;  // a Content-Length past the cap
  std::string refused_address;
};

// Only text is folded to lower case, so prefix must already be in lower case or it never matches.
bool iequals_prefix(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // Setting bit 0x20 turns an ASCII capital into its small letter: 'C' is 0x43 and becomes 0x63,
    // 'c'. Other bytes are left alone.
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
  // Written as a subtraction so that no sum can overflow. With a cap of 100 and 90 bytes held, a
  // chunk of 10 still fits and one of 20 is refused. The bytes counted are decoded ones, so a
  // small compressed answer that unpacks to a large one is stopped here too.
  if (n > t->max_body - t->body.size()) {  // body.size() never exceeds max_body
    t->body_too_large = true;
    return 0;  // aborts the transfer
  }
  t->body.append(data, n);
  return n;
}

// libcurl calls this once per header line, status lines included, and the line is not
// NUL-terminated. Returning anything other than n aborts the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (iequals_prefix(line, "http/")) {
    t->content_type.clear();  // a new answer (after a redirect or an interim one)
  } else if (iequals_prefix(line, "content-type:")) {
    // 13 is the length of "content-type:", as 15 below is that of "content-length:".
    t->content_type = std::string(trim_ows(line.substr(13)));
  } else if (iequals_prefix(line, "content-length:")) {
    // strtoull needs a terminated string, hence the copy; trimming also removes the line end, so
    // that *end can be tested for the end of the number.
    const std::string value(trim_ows(line.substr(15)));
    char* end = nullptr;
    errno = 0;
    const unsigned long long length = std::strtoull(value.c_str(), &end, 10);
    const bool overflow = errno == ERANGE;
    // strtoull would accept a minus sign and wrap the value, so that form is excluded. A malformed
    // length is ignored rather than refused, since on_body enforces the cap anyway.
    if (!value.empty() && value[0] != '-' && end != nullptr && *end == '\0' &&
        (overflow || length > t->max_body)) {
      // The stored value is above the cap and so never 0, which lets get_once use 0 for "nothing
      // announced". A number too large for the type is reported as the largest one.
      t->announced_length = overflow ? ~0ULL : length;
      return 0;  // refuse at once, before any of the body is read
    }
  }
  return n;
}

// Called after name resolution with the address about to be connected to, so a public host name
// that resolves to a private address is caught as well.
curl_socket_t on_open_socket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  auto* t = static_cast<Transfer*>(user);
  if (t->block_private && is_blocked_address(&address->addr)) {
    // The "?" stays for a family that is neither IPv4 nor IPv6; refused_address must not end up
    // empty, because get_once recognises a refusal by its text.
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
  // Installing this callback replaces libcurl's own socket creation, so the socket has to be
  // opened here.
  return socket(address->family, address->socktype, address->protocol);
}

bool has_line_break(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

// Errors name no path: they can reach a page as the answer of a command that fetches.
Result<std::string> read_file(const std::string& path, std::size_t max_bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return err("cannot open the file");
  std::string text;
  char buf[16384];
  // The last chunk is usually short: read then fails but gcount is above 0, so the bytes are still
  // taken, and the next round ends the loop.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    // Checked after each chunk, so an oversized or endless file costs at most one buffer more than
    // the limit.
    if (text.size() > max_bytes) return err("the file is too large");
  }
  if (in.bad()) return err("cannot read the file");
  return text;
}

// The system's root certificates as libcurl would load them: its built-in bundle path, or
// the usual bundle locations.
std::string system_ca_bundle() {
  std::vector<std::string> candidates;
  if (Easy probe{curl_easy_init()}) {
    char* path = nullptr;
    // The built-in path goes first in the list; the first file that can be read and is not empty
    // wins.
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
  // With no bundle found the result is empty, and make_state's blob then holds the extra
  // certificates alone.
  return {};
}

// Problems are recorded in setup_error instead of being thrown. The client can be constructed in
// any case, and setup_status reports the problem before a request is made.
std::unique_ptr<HttpClient::State> make_state(const HttpClientOptions& options) {
  auto state = std::make_unique<HttpClient::State>();
  if (global_init() != CURLE_OK) {
    state->setup_error = "the HTTP library could not be initialised";
    return state;
  }
  if (!options.extra_ca_file.empty()) {
    auto extra = read_file(options.extra_ca_file, 4 * 1024 * 1024);
    if (!extra) {
      state->setup_error = "extra CA file (extraCaFile): " + extra.error();
    } else if (extra->find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
      state->setup_error = "extra CA file (extraCaFile): holds no certificate";
    } else {
      // A certificate blob replaces libcurl's default bundle, so the system roots have to be put
      // in as well, or ordinary public hosts would fail verification.
      state->ca_blob = system_ca_bundle();
      // The line breaks keep the last line of one bundle and the first line of the next apart when
      // a file does not end in one.
      state->ca_blob.append("\n").append(*extra).append("\n");
    }
  }
  return state;
}

// HTTP/2 answers carry no phrase, so the text is derived from the number. An unlisted status gives
// an empty phrase, which status_with_reason leaves out.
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

// One block of an address table. The longest block holding an address decides whether the
// guard lets it through, so a globally reachable assignment inside a refused block (an
// anycast address among the protocol assignments) stays reachable.
template <std::size_t N>
struct Block {
  // In network byte order. Bytes left out of an initialiser are zero, so a table row needs to
  // spell out only the leading ones.
  unsigned char prefix[N];
  int bits;
  bool reachable;
};

template <std::size_t N>
bool in_block(const unsigned char* address, const Block<N>& block) {
  const int whole = block.bits / 8;
  for (int i = 0; i < whole; ++i) {
    if (address[i] != block.prefix[i]) return false;
  }
  const int rest = block.bits % 8;
  // Also needed for a full-length block (32 or 128 bits), where address[whole] would lie past the
  // end.
  if (rest == 0) return true;
  const auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
  return (address[whole] & mask) == (block.prefix[whole] & mask);
}

// Unlisted addresses are reachable.
template <std::size_t N, std::size_t M>
bool reachable_by_table(const unsigned char* address, const Block<N> (&table)[M]) {
  int best = -1;
  bool reachable = true;
  for (const Block<N>& block : table) {
    if (block.bits > best && in_block(address, block)) {
      best = block.bits;
      reachable = block.reachable;
    }
  }
  return reachable;
}

// The IANA IPv4 Special-Purpose Address Registry, with multicast.
constexpr Block<4> kV4Table[] = {
    {{0, 0, 0, 0}, 8, false},           // "this network", 0.0.0.0 unspecified
    {{10, 0, 0, 0}, 8, false},          // private
    {{100, 64, 0, 0}, 10, false},       // shared address space (CGNAT)
    {{127, 0, 0, 0}, 8, false},         // loopback
    {{169, 254, 0, 0}, 16, false},      // link-local
    {{172, 16, 0, 0}, 12, false},       // private
    {{192, 0, 0, 0}, 24, false},        // IETF protocol assignments
    {{192, 0, 0, 9}, 32, true},         //   port control protocol anycast
    {{192, 0, 0, 10}, 32, true},        //   traversal using relays around NAT anycast
    {{192, 0, 2, 0}, 24, false},        // documentation (TEST-NET-1)
    {{192, 88, 99, 0}, 24, false},      // deprecated 6to4 relay anycast
    {{192, 168, 0, 0}, 16, false},      // private
    {{198, 18, 0, 0}, 15, false},       // benchmarking
    {{198, 51, 100, 0}, 24, false},     // documentation (TEST-NET-2)
    {{203, 0, 113, 0}, 24, false},      // documentation (TEST-NET-3)
    {{224, 0, 0, 0}, 4, false},         // multicast
    {{240, 0, 0, 0}, 4, false},         // reserved
    {{255, 255, 255, 255}, 32, false},  // limited broadcast
};

// The IANA IPv6 Special-Purpose Address Registry, with multicast and site-local. The blocks
// that carry an IPv4 address (::ffff:0:0/96, ::/96, 64:ff9b::/96, 2002::/16) are judged by
// that address in v6_blocked.
constexpr Block<16> kV6Table[] = {
    {{0}, 128, false},                                               // ::/128 unspecified
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128, false},  // ::1 loopback
    {{0x00, 0x64, 0xFF, 0x9B, 0x00, 0x01}, 48, false},  // 64:ff9b:1::/48 local-use translation
    {{0x01, 0x00}, 64, false},                          // 100::/64 discard-only
    {{0x01, 0x00, 0, 0, 0, 0, 0, 1}, 64, false},        // 100:0:0:1::/64 dummy prefix
    {{0x20, 0x01, 0x00, 0x00}, 23, false},              // 2001::/23 IETF protocol assignments
    {{0x20, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128, true},  // PCP anycast
    {{0x20, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, 128, true},  // TURN anycast
    {{0x20, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3},
     128,
     true},                                            // DNS-SD SRP anycast
    {{0x20, 0x01, 0x00, 0x03}, 32, true},              // 2001:3::/32 AMT
    {{0x20, 0x01, 0x00, 0x04, 0x01, 0x12}, 48, true},  // 2001:4:112::/48 AS112-v6
    {{0x20, 0x01, 0x00, 0x20}, 28, true},              // 2001:20::/28 ORCHIDv2
    {{0x20, 0x01, 0x00, 0x30}, 28, true},              // 2001:30::/28 drone remote ID
    {{0x20, 0x01, 0x0D, 0xB8}, 32, false},             // 2001:db8::/32 documentation
    {{0x3F, 0xFF}, 20, false},                         // 3fff::/20 documentation
    {{0x5F, 0x00}, 16, false},                         // 5f00::/16 segment routing
    {{0xFC}, 7, false},                                // fc00::/7 unique local
    {{0xFE, 0x80}, 10, false},                         // fe80::/10 link-local
    {{0xFE, 0xC0}, 10, false},                         // fec0::/10 site-local (deprecated)
    {{0xFF}, 8, false},                                // ff00::/8 multicast
};

// b points at four bytes in network order, which may be a slice of an IPv6 address, as in
// v6_blocked.
bool v4_blocked(const unsigned char* b) {
  return !reachable_by_table(b, kV4Table);
}

// The forms that carry an IPv4 address are unwrapped before the table is asked. The table does not
// list them and would let them through as unlisted, so a private IPv4 address could be reached in
// IPv6 dress.
bool v6_blocked(const unsigned char* b) {
  // Tests the half-open byte range from..to.
  const auto zeros = [b](int from, int to) {
    for (int i = from; i < to; ++i) {
      if (b[i] != 0) return false;
    }
    return true;
  };
  if (zeros(0, 10) && b[10] == 0xFF && b[11] == 0xFF) return v4_blocked(b + 12);  // ::ffff:a.b.c.d
  // ::/128, ::1 and the deprecated compatible form ::a.b.c.d.
  if (zeros(0, 12)) return true;
  if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B && zeros(4, 12)) {
    return v4_blocked(b + 12);  // 64:ff9b::/96 NAT64
  }
  if (b[0] == 0x20 && b[1] == 0x02) return v4_blocked(b + 2);  // 2002::/16 6to4
  return !reachable_by_table(b, kV6Table);
}

}  // namespace

// Answers "blocked" whenever it cannot tell, a null pointer included, so a caller that forgets a
// case refuses rather than connects.
bool is_blocked_address(const struct sockaddr* address) {
  if (address == nullptr) return true;
  if (address->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    // s_addr is already in network byte order, so its bytes can be read from first to last on any
    // machine.
    return v4_blocked(reinterpret_cast<const unsigned char*>(&in->sin_addr.s_addr));
  }
  if (address->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    return v6_blocked(in6->sin6_addr.s6_addr);
  }
  return true;  // other families never reach a public host
}

bool is_blocked_ip_text(std::string_view ip) {
  std::string text(ip);
  // Accepts the bracketed form used in URLs, so [::1] is read as ::1.
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  // inet_pton does not take a zone, so fe80::1%eth0 is judged as fe80::1.
  if (const auto zone = text.find('%'); zone != std::string::npos) text.resize(zone);
  in_addr v4{};
  // inet_pton wants four decimal parts, so a short form such as 127.1 is not taken as IPv4. It
  // fails the IPv6 attempt as well and ends as refused, as does a host name.
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    return v4_blocked(reinterpret_cast<const unsigned char*>(&v4.s_addr));
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return v6_blocked(v6.s6_addr);
  return true;  // not an address: refused
}

// Gives "404 Not Found" for 404, and just the number for a status without a listed phrase.
std::string status_with_reason(long status) {
  std::string out = std::to_string(status);
  const std::string_view reason = reason_phrase(status);
  if (!reason.empty()) out.append(" ").append(reason);
  return out;
}

// state_ is built from options_, not from the moved-from parameter. Members are initialised in the
// order of their declaration, so options_ has to be declared before state_.
HttpClient::HttpClient(HttpClientOptions options)
    : options_(std::move(options)), state_(make_state(options_)) {}
// Defined here rather than in the header because State is complete only in this file.
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

Status HttpClient::setup_status() const {
  // A moved-from client has no state; asking here first keeps get from dereferencing it.
  if (!state_) return err("the HTTP client was moved away");
  if (!state_->setup_error.empty()) return err(state_->setup_error);
  return Status::success();
}

namespace {

struct UrlCloser {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// "scheme://host:port" of an absolute address (default port filled in), or empty.
std::string origin_of(const std::string& url) {
  std::unique_ptr<CURLU, UrlCloser> u{curl_url()};
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  std::string out;
  for (const auto& [part, flags] : {std::pair{CURLUPART_SCHEME, 0u}, std::pair{CURLUPART_HOST, 0u},
                                    std::pair{CURLUPART_PORT, unsigned{CURLU_DEFAULT_PORT}}}) {
    char* text = nullptr;
    if (curl_url_get(u.get(), part, &text, flags) != CURLUE_OK || text == nullptr) return {};
    // The first part gets no separator, the host gets "://" and the port ":". The order of the
    // list above therefore matters.
    out.append(out.empty() ? "" : part == CURLUPART_HOST ? "://" : ":").append(text);
    // curl_url_get allocates the text, and the caller has to release it with curl_free.
    curl_free(text);
  }
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
  return out;
}

// Folds only a, so b must be in lower case.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && iequals_prefix(a, b);
}

}  // namespace

// One request without following its redirect: a redirect answer comes back with its
// target in `redirect_url`. `guard` refuses private peers on every connection it opens;
// a fresh handle per hop means a fresh connection, so no hop slips past the guard on a
// connection kept from the hop before.
Result<HttpResponse> HttpClient::get_once(const std::string& url, const curl_slist* header_list,
                                          bool guard, long timeout_ms,
                                          const std::string& where) const {
  if (!iequals_prefix(url, "http://") && !iequals_prefix(url, "https://")) {
    return err("only http and https addresses are fetched: " + std::string(log_address(url)));
  }
  Easy easy{curl_easy_init()};
  if (!easy) return err("the HTTP library could not create a request");
  CURL* h = easy.get();

  // The callbacks write into this local through a pointer, so it has to live until
  // curl_easy_perform returns.
  Transfer t;
  t.max_body = options_.max_body_bytes;
  t.block_private = guard;
  char error_buffer[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  // Keeps libcurl from using signals for its timeouts, which is needed when requests run in
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // get follows redirects itself, so that each hop gets its own guard, headers and remaining time.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Zero means that no limit was configured; get never passes it for a limit that has run out.
  if (timeout_ms > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
  if (!options_.user_agent.empty()) {
    curl_easy_setopt(h, CURLOPT_USERAGENT, options_.user_agent.c_str());
  }
  if (header_list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // every decoding libcurl has
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  if (guard) {
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, on_open_socket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &t);
    // The guard must see the real peer, so no proxy stands between.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
  }
  if (!state_->ca_blob.empty()) {
    curl_blob blob{};
    blob.data = const_cast<char*>(state_->ca_blob.data());
    blob.len = state_->ca_blob.size();
    // libcurl does not copy the certificates, so state_ must stay alive and unchanged until the
    // transfer is over.
    blob.flags = CURL_BLOB_NOCOPY;
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }

  const CURLcode code = curl_easy_perform(h);
  // The recorded refusals are read before the result code, since libcurl reports them merely as a
  // failed connection or an aborted write. One refused address fails the request even if the
  // transfer went on to another address of the host.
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
  if (code != CURLE_OK) {
    // The buffer holds the details of this transfer but can be empty; then the general text for
    // the code is used.
    std::string detail = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
    return err("request failed: " + detail + " (" + where + ")");
  }

  HttpResponse response;
  // An HTTP error status is not a failure at this level: a 404 comes back as a response with its
  // body, and callers judge the status.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  response.reason = std::string(reason_phrase(response.status));
  char* effective = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
    response.final_url = effective;
  } else {
    response.final_url = url;
  }
  char* target = nullptr;
  if (response.status >= 300 && response.status <= 399 &&
      curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target) {
    // libcurl gives the target as an absolute address even when the Location header was relative,
    // so get can request it as it is.
    response.redirect_url = target;
  }
  response.content_type = std::move(t.content_type);
  response.body = std::move(t.body);
  return response;
}

// Sends the request and follows redirects hop by hop through get_once, up to max_redirects and
// within one overall time limit. Errors name the address the caller asked for, even when a later
// hop failed.
Result<HttpResponse> HttpClient::get(const std::string& url, const Headers& headers) const {
  if (Status setup = setup_status(); !setup) return err(setup.error());
  if (!iequals_prefix(url, "http://") && !iequals_prefix(url, "https://")) {
    return err("only http and https addresses are fetched: " + std::string(log_address(url)));
  }
  for (const auto& [name, value] : headers) {
    // A line break in a name or value would start another header line, and a colon in the name
    // would shift where the value begins, so such headers fail the whole request before anything
    // is sent.
    if (name.empty() || has_line_break(name) || has_line_break(value) ||
        name.find(':') != std::string::npos) {
      return err("invalid request header: " + debug_quoted(log_address(name)));
    }
  }
  // Credentials given for the first host are not handed to another one (as libcurl does
  // when it follows by itself).
  const auto build_headers = [&headers](bool same_origin) -> Result<Slist> {
    Slist list;
    for (const auto& [name, value] : headers) {
      if (!same_origin && (iequals(name, "authorization") || iequals(name, "cookie"))) continue;
      // "Name;" sends a header with an empty value ("Name:" would remove it).
      const std::string line = value.empty() ? name + ";" : name + ": " + value;
      // Returns the head of the list, or null on failure with the old list untouched and still
      // owned by list.
      curl_slist* grown = curl_slist_append(list.get(), line.c_str());
      if (grown == nullptr) return err("out of memory building request headers");
      (void)list.release();
      // After the first append grown is the same head that list held. Without the release above,
      // reset would free the list it is meant to keep.
      list.reset(grown);
    }
    return list;
  };

  const std::string where = std::string(log_address(url));
  const std::string first_origin = origin_of(url);
  const int max_redirects = std::max(options_.max_redirects, 0);
  // One deadline for the whole chain: with 10000 ms and a first hop of 4000 ms, the second hop
  // gets the 6000 ms that are left.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(std::max(options_.timeout_ms, 0L));
  std::string current = url;
  for (int hop = 0;; ++hop) {
    long left_ms = 0;
    if (options_.timeout_ms > 0) {
      left_ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count());
      // Has to end here, because a zero passed to get_once would mean no time limit at all.
      if (left_ms <= 0) return err("request failed: Timeout was reached (" + where + ")");
    }
    // The comparison is with the first origin, not the previous hop. A redirect from https to http
    // or to another port counts as foreign and loses the credentials; one that leads back to the
    // first origin gets them again.
    auto header_list = build_headers(hop == 0 || origin_of(current) == first_origin);
    if (!header_list) return err(header_list.error());
    // The first host is the caller's to choose; where it redirects to is not.
    const bool guard =
        options_.block_private_addresses || (hop > 0 && options_.block_private_redirects);
    auto response = get_once(current, header_list->get(), guard, left_ms, where);
    if (!response) return response;
    // With following switched off the redirect answer goes to the caller, its target still in
    // redirect_url.
    if (!options_.follow_redirects || response->redirect_url.empty()) {
      if (options_.follow_redirects) response->redirect_url.clear();
      return response;
    }
    // hop equals the number of redirects already followed. With a limit of 3 up to four requests
    // are made, and a redirect in the fourth answer is an error; with 0 the first redirect is.
    if (hop >= max_redirects) {
      return err("too many redirects (more than " + std::to_string(max_redirects) + ") (" + where +
                 ")");
    }
    current = std::move(response->redirect_url);
    // The server chose this target, so its scheme is checked again before the next round.
    if (!iequals_prefix(current, "http://") && !iequals_prefix(current, "https://")) {
      return err("refused a redirect to a non-http address: " + std::string(log_address(current)) +
                 " (" + where + ")");
    }
  }
}

HttpClientOptions scrape_client_options(const ScrapeSettings& settings,
                                        std::string_view user_agent) {
  HttpClientOptions options;
  options.user_agent = std::string(user_agent);
  options.max_redirects = settings.scrape_max_redirects;
  options.timeout_ms = settings.scrape_timeout_ms;
  options.max_body_bytes = settings.max_body_bytes;
  options.block_private_addresses = false;  // scrapes go to the configured hosts
  // The private-address setting is applied to redirects here: a configured host may be on a
  // private network, but it cannot send the client on to another private address while the setting
  // is on.
  options.block_private_redirects = settings.block_private_addresses;
  options.extra_ca_file = settings.extra_ca_file;
  return options;
}

// Reports a setup problem, such as an unreadable CA file, when the client is made, so a caller
// that gets a client knows its setup succeeded.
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

// Asks for English alone, where browser_page_headers also lists Slovak, so a site that picks its
// language by this header has no reason to answer in Slovak.
Headers browser_page_headers_english() {
  return {{"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
          {"Accept-Language", "en-US,en;q=0.9"}};
}

Headers feed_accept_header() {
  return {{"Accept", "application/rss+xml,application/xml,text/xml"}};
}

}  // namespace rh::scrape
