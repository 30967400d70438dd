/*
 * Turns the picture addresses in scraped posts into base64 data URLs, so that the posts carry the
 * pictures themselves. One client is built for a whole batch; each address is then fetched, its
 * status and size are checked, its MIME type is settled and its bytes are encoded. A failed
 * picture leaves the post's field as it was and is only counted. The size limit holds twice: in
 * the client while the body is read, and again on the finished body.
 */
#include "scrape/client/image_inline.h"

#include <algorithm>

#include "scrape/log.h"

namespace rh::scrape {

namespace {

// The characters HTTP allows in a token. Slash, semicolon, comma and space are not among them, so
// a type built from tokens cannot disturb the "data:...;base64," prefix it is placed in.
bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_header_text(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b == '\t' || (b >= 0x20 && b <= 0x7E);
  });
}

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string mime_from_address(std::string_view address) {
  std::string lower(address);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  static constexpr std::pair<std::string_view, std::string_view> kByExtension[] = {
      {".png", "image/png"}, {".webp", "image/webp"}, {".gif", "image/gif"},
      {".mp4", "video/mp4"}, {".heic", "image/heic"},
  };
  // The extension may stand anywhere in the address, so "/a.PNG?w=200" gives image/png. When
  // several occur, table order decides.
  for (const auto& [ext, type] : kByExtension)
    if (lower.find(ext) != std::string::npos) return std::string(type);
  return "image/jpeg";
}

void log_skipping(std::string_view bytes) {
  log_err("[RH img] skipping " + std::string(bytes) + " bytes (over 8MB cap)");
}

// The size named by the client's error for a body past its cap: the announced length, or
// more than the cap when the body grew past it while it was read. Nothing for other errors.
std::optional<std::string> over_cap_size(std::string_view error, std::size_t cap) {
  // Both prefixes must match the client's error texts word for word; otherwise an oversized body
  // is logged as an ordinary fetch error.
  constexpr std::string_view announced = "response body too large: Content-Length ";
  constexpr std::string_view grown = "response body exceeds the cap of ";
  if (error.substr(0, announced.size()) == announced) {
    std::string_view rest = error.substr(announced.size());
    // "Content-Length 9000000 ..." yields "9000000"; with no space after the number, the whole
    // rest is taken.
    return std::string(rest.substr(0, rest.find(' ')));
  }
  // Reading stopped at the cap, so the true size is unknown; cap + 1 is the least it can be.
  if (error.substr(0, grown.size()) == grown) return std::to_string(cap + 1);
  return std::nullopt;
}

}  // namespace

Result<HttpClient> make_image_client(const ScrapeSettings& settings) {
  HttpClientOptions options = scrape_client_options(settings);
  // Settings can lower the limit but never raise it above kMaxInlineImageBytes.
  options.max_body_bytes = std::min(settings.max_image_bytes, kMaxInlineImageBytes);
  // The scraping options guard redirect hops only. Picture addresses come from post data, not from
  // configured hosts, so the first request needs the guard too.
  options.block_private_addresses = settings.block_private_addresses;
  // A client that cannot make requests says so on its first fetch (logged there).
  return HttpClient(std::move(options));
}

Headers image_request_headers(std::string_view referer) {
  return {
      {"Referer", std::string(referer)},
      {"Accept", "image/avif,image/webp,image/apng,image/svg+xml,image/*,*/*;q=0.8"},
      {"Sec-Fetch-Dest", "image"},
      {"Sec-Fetch-Mode", "no-cors"},
      {"Sec-Fetch-Site", "cross-site"},
  };
}

bool is_mime_type(std::string_view type) {
  std::size_t slash = type.find('/');
  // Both halves must be non-empty: "image/" and "/png" fail here. A second slash fails below, as
  // it is no token character.
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == type.size()) return false;
  std::string_view main = type.substr(0, slash);
  std::string_view sub = type.substr(slash + 1);
  return std::all_of(main.begin(), main.end(), is_token_char) &&
         std::all_of(sub.begin(), sub.end(), is_token_char);
}

std::string choose_image_mime(std::string_view content_type, std::string_view address) {
  if (is_header_text(content_type)) {
    // "image/png; charset=x" is cut to "image/png"; without a semicolon the whole value is kept.
    std::string_view type = trim_ascii(content_type.substr(0, content_type.find(';')));
    bool media = type.substr(0, 6) == "image/" || type.substr(0, 6) == "video/";
    if (type.size() > 5 && media && is_mime_type(type)) return std::string(type);
  }
  return mime_from_address(address);
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts stop bytes from 0x80 up from being sign-extended over the other bits. "Man" packs
    // to 0x4D616E, split into 19, 22, 5, 46: "TWFu".
    std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                      (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                      static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero bits and padding fills the group: "M" gives "TQ==", "Ma" gives
    // "TWE=".
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> inline_image_data_url(const HttpClient& client,
                                                 const std::string& address,
                                                 const std::string& referer) {
  // Also bounds the result for a client whose own limit is larger than the inline one.
  const std::size_t cap = std::min(client.options().max_body_bytes, kMaxInlineImageBytes);
  std::string shown(log_address(address));
  auto response = client.get(address, image_request_headers(referer));
  if (!response) {
    // Takes the client's own limit, not `cap`, because that is the one the failed read ran into.
    if (auto size = over_cap_size(response.error(), client.options().max_body_bytes))
      log_skipping(*size);
    else
      log_err("[RH img] fetch error for " + shown + ": " + response.error());
    return std::nullopt;
  }
  if (response->status < 200 || response->status > 299) {
    log_err("[RH img] non-2xx status " + status_with_reason(response->status) + " for " + shown);
    return std::nullopt;
  }
  std::string mime = choose_image_mime(response->content_type, address);
  const std::string& body = response->body;
  // An empty body gives no data URL and no log line, yet the caller counts it as failed.
  if (body.empty()) return std::nullopt;
  if (body.size() > cap) {
    log_skipping(std::to_string(body.size()));
    return std::nullopt;
  }
  std::string data = "data:" + mime + ";base64," + base64_encode(body);
  log_out("[RH img] ✓ " + std::to_string(body.size()) + " bytes (" + mime + ") ← " + shown);
  return data;
}

std::optional<InlinedCount> inline_post_pictures(std::vector<Json>& posts,
                                                 const ScrapeSettings& settings,
                                                 const std::string& referer) {
  auto client = make_image_client(settings);
  // A client that cannot make requests ends the batch before any post is touched; nullopt tells
  // this apart from a count of zero.
  if (!client || !client->setup_status()) return std::nullopt;
  InlinedCount count;
  for (Json& post : posts) {
    if (!post.is_object()) continue;
    for (const char* key : {"imageUrl", "videoThumbUrl"}) {
      auto it = post.find(key);
      if (it == post.end() || !it->is_string()) continue;
      const std::string address = it->get<std::string>();
      // Pictures already inlined are passed over and counted neither way, so a repeated run does
      // not fetch them again.
      if (address.empty() || address.rfind("data:", 0) == 0) continue;
      if (auto inlined = inline_image_data_url(*client, address, referer)) {
        post[key] = std::move(*inlined);
        ++count.ok;
      } else {
        ++count.failed;
      }
    }
  }
  return count;
}

}  // namespace rh::scrape
