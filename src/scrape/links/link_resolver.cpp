/*
 * Turns a pasted link into the address it finally leads to. The text is trimmed, parsed with
 * libcurl's URL API and refused unless its host is accepted; redirects are then followed by hand,
 * so that each target's host is checked before it is requested. The last address goes through
 * clean_resolved_address, which unwraps a login page and drops the query. Parse, host and request
 * failures come back as error texts.
 */
#include "scrape/links/link_resolver.h"

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <vector>

#include "scrape/client/http_client.h"
#include "scrape/client/url_encode.h"
#include "scrape/log.h"
#include "scrape/text/unicode.h"

namespace rh::scrape {

namespace {

// Frees the handle on every way out, so the early returns below need no cleanup of their own.
struct UrlCloser {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlCloser>;

// An absolute URL with a scheme (any scheme, so that the client names what it refuses).
std::optional<Url> parse_absolute(std::string_view text) {
  Url url{curl_url()};
  if (!url) return std::nullopt;
  // libcurl needs a null-terminated string, which a string_view does not promise.
  const std::string copy(text);
  if (curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  return url;
}

// A failed read and an absent part both give nothing. libcurl allocates the value, so it is copied
// before curl_free; with flags 0 it is not percent-decoded.
std::optional<std::string> part(const Url& url, CURLUPart which) {
  char* value = nullptr;
  if (curl_url_get(url.get(), which, &value, 0) != CURLUE_OK || value == nullptr) {
    return std::nullopt;
  }
  std::string out(value);
  curl_free(value);
  return out;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The byte before the suffix must be a dot: "a.example.com" matches "example.com",
// "badexample.com" does not. The comparison is case-sensitive, so callers lower both sides first.
bool is_domain_or_subdomain(std::string_view host, std::string_view domain) {
  if (domain.empty()) return false;
  if (host == domain) return true;
  return host.size() > domain.size() && host.substr(host.size() - domain.size()) == domain &&
         host[host.size() - domain.size() - 1] == '.';
}

bool has_facebook_host(const ScrapeSettings& settings, const Url& url) {
  auto host = part(url, CURLUPART_HOST);
  return host && is_facebook_host(settings, *host);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// application/x-www-form-urlencoded decoding: "+" is a space, "%XX" a byte.
std::string form_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      // A "%" without two hex digits after it is kept as it stands. "%41" gives 4 * 16 + 1 = 65,
      // the letter "A".
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  // Repaired only once all is decoded, since one character may be spread over several "%XX"
  // escapes.
  return to_valid_utf8(out);
}

// The decoded value of the first query parameter named `name`.
std::optional<std::string> first_query_value(const Url& url, std::string_view name) {
  auto query = part(url, CURLUPART_QUERY);
  if (!query) return std::nullopt;
  std::string_view rest = *query;
  while (true) {
    const std::size_t amp = rest.find('&');
    // Without a further "&", amp is npos and the pair is the whole rest. Empty pairs, as in
    // "a=1&&b=2", are skipped.
    const std::string_view pair = rest.substr(0, amp);
    if (!pair.empty()) {
      const std::size_t eq = pair.find('=');
      // The key is decoded too, so "%69d=5" is found as "id".
      const std::string key = form_decode(pair.substr(0, eq));
      if (key == name) {
        // A name without "=" gives an empty string, which differs from nothing, the answer for an
        // absent name.
        return eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
      }
    }
    if (amp == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(amp + 1);
  }
}

}  // namespace

bool is_facebook_host(const ScrapeSettings& settings, std::string_view host) {
  const std::string h = lower_ascii(host);
  return is_domain_or_subdomain(h, lower_ascii(settings.facebook_domain)) ||
         is_domain_or_subdomain(h, lower_ascii(settings.facebook_short_domain)) ||
         h == lower_ascii(settings.facebook_short_link_domain);
}

std::string clean_resolved_address(const ScrapeSettings& settings, std::string_view address) {
  auto parsed = parse_absolute(address);
  if (!parsed) return std::string(address);
  Url url = std::move(*parsed);
  if (auto path = part(url, CURLUPART_PATH); path && path->find("/login") != std::string::npos) {
    if (auto next = first_query_value(url, "next")) {
      // Only one level is unwrapped. A "next" that is relative or names another host leaves the
      // login address in place.
      if (auto target = parse_absolute(*next); target && has_facebook_host(settings, *target)) {
        url = std::move(*target);
      }
    }
  }
  // Read after a possible switch to the login target, so the id belongs to the final address, and
  // before the next line removes the query.
  const auto id = first_query_value(url, "id");
  curl_url_set(url.get(), CURLUPART_QUERY, nullptr, 0);
  if (part(url, CURLUPART_PATH) == "/profile.php" && id) {
    // The id was decoded when read and must be encoded again; otherwise an "&" in it would start a
    // second parameter.
    const std::string query = "id=" + form_encode(*id);
    curl_url_set(url.get(), CURLUPART_QUERY, query.c_str(), 0);
  }
  if (auto host = part(url, CURLUPART_HOST)) {
    curl_url_set(url.get(), CURLUPART_HOST, lower_ascii(*host).c_str(), 0);
  }
  return part(url, CURLUPART_URL).value_or(std::string(address));
}

Result<std::string> resolve_fb_url(const ScrapeSettings& settings, std::string_view url) {
  const std::string text = trim_white_space(url);
  auto parsed = parse_absolute(text);
  if (!parsed) return err("bad_url");
  if (!has_facebook_host(settings, *parsed)) return err("not_facebook");
  std::string current = part(*parsed, CURLUPART_URL).value_or(text);

  HttpClientOptions options;
  options.user_agent = std::string(kResolverUserAgent);
  // Automatic following would request a target before this loop could check its host.
  options.follow_redirects = false;
  options.timeout_ms = kResolverTimeoutMs;
  options.max_body_bytes = settings.max_body_bytes;
  options.extra_ca_file = settings.extra_ca_file;
  // The link itself goes where it says; the hops it redirects to pass the guard.
  HttpClientOptions hop_options = options;
  hop_options.block_private_addresses = settings.block_private_addresses;
  auto client = make_client(std::move(options));
  if (!client) return err(client.error());
  auto hop_client = make_client(std::move(hop_options));
  if (!hop_client) return err(hop_client.error());

  // The chain starts with the pasted address, so a size of 1 marks the first request, the only one
  // made with `client`.
  std::vector<std::string> chain{current};
  while (true) {
    auto response = (chain.size() == 1 ? *client : *hop_client).get(current);
    if (!response) return err(response.error());
    // Any status outside 300 to 399 ends the chain, an error such as 404 included; the address
    // just requested is then the answer.
    if (response->status < 300 || response->status > 399 || response->redirect_url.empty()) break;
    const std::string& target = response->redirect_url;
    // Five redirects are followed, which brings the chain to six addresses; a sixth redirect is an
    // error, whatever host it names.
    if (chain.size() > kResolverMaxChain) {
      return err("error following redirect for " + std::string(log_address(current)) +
                 ": too_many_redirects");
    }
    auto next = parse_absolute(target);
    if (!next || !has_facebook_host(settings, *next)) break;  // the redirect answer is final
    current = target;
    chain.push_back(current);
  }
  return clean_resolved_address(settings, current);
}

}  // namespace rh::scrape
