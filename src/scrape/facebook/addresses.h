// Addresses the Facebook scraper builds from its settings and from a profile handle, and
// the tests it applies to addresses read from pages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scrape/settings.h"

namespace rh::scrape::facebook {

// The host of a base address ("https://www.facebook.com:443" gives "www.facebook.com").
std::string host_of(std::string_view base);
// A host name without its top-level domain ("fbcdn.net" gives "fbcdn").
std::string without_top_level_domain(std::string_view host);

// A handle as one path segment: the user's text never changes an address's structure.
std::string handle_segment(std::string_view handle);
// The forms a handle takes in page links: as typed, then percent-encoded when that differs.
std::vector<std::string> handle_forms(std::string_view handle);
// base/handle on the full site: the profile's own page.
std::string profile_address(const ScrapeSettings& settings, std::string_view handle);

// An address with the scheme http:// or https:// (letter case ignored).
bool is_http_address(std::string_view address);

// The file name of a picture address: after the last "/", before any "?", at least 8
// bytes with a "."; nothing otherwise.
std::optional<std::string> avatar_basename(std::string_view address);

}  // namespace rh::scrape::facebook
