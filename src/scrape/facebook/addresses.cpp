/*
 * Cuts hosts and file names out of addresses by plain text search, and builds profile links from a
 * handle. The searches do not validate an address as a whole. A profile link and the second handle
 * form use the same encoded segment, so they agree.
 */
#include "scrape/facebook/addresses.h"

#include "scrape/client/url_encode.h"

namespace rh::scrape::facebook {

std::string host_of(std::string_view base) {
  if (const std::size_t scheme = base.find("://"); scheme != std::string_view::npos) {
    base.remove_prefix(scheme + 3);
  }
  // Cutting here first keeps an "@" or ":" in a path or query out of the searches below.
  base = base.substr(0, base.find_first_of("/?#"));
  if (const std::size_t at = base.rfind('@'); at != std::string_view::npos) {
    base.remove_prefix(at + 1);
  }
  if (!base.empty() && base.front() == '[') {  // an IPv6 literal keeps its colons
    // With no "]", npos + 1 wraps to 0 and the host comes back empty.
    return std::string(base.substr(0, base.find(']') + 1));
  }
  return std::string(base.substr(0, base.find(':')));
}

std::string without_top_level_domain(std::string_view host) {
  const std::size_t dot = host.rfind('.');
  return std::string(dot == std::string_view::npos ? host : host.substr(0, dot));
}

std::string handle_segment(std::string_view handle) {
  return encode_path_segment(handle);
}

std::vector<std::string> handle_forms(std::string_view handle) {
  std::vector<std::string> forms{std::string(handle)};
  std::string encoded = handle_segment(handle);
  // "a b" gives "a b" and "a%20b"; "ab" gives one form.
  if (encoded != forms.front()) forms.push_back(std::move(encoded));
  return forms;
}

std::string profile_address(const ScrapeSettings& settings, std::string_view handle) {
  return settings.facebook_web + "/" + handle_segment(handle);
}

bool is_http_address(std::string_view address) {
  const auto has_prefix = [address](std::string_view prefix) {
    if (address.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      char c = address[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return has_prefix("http://") || has_prefix("https://");
}

std::optional<std::string> avatar_basename(std::string_view address) {
  // The query goes first, as a "/" inside it would otherwise count as the last one.
  address = address.substr(0, address.find('?'));
  const std::size_t slash = address.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view name = address.substr(slash + 1);
  if (name.size() < 8 || name.find('.') == std::string_view::npos) return std::nullopt;
  return std::string(name);
}

}  // namespace rh::scrape::facebook
