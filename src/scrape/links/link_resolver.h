// The shared-link resolver: follows a Facebook link (a share or short link) with a mobile
// browser's identity, only through Facebook's own hosts, and answers the address it ends
// at without tracking parameters.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "scrape/settings.h"

namespace rh::scrape {

inline constexpr std::string_view kResolverUserAgent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
    "Gecko) Version/17.0 Mobile/15E148 Safari/604.1";
inline constexpr long kResolverTimeoutMs = 8000;
// Redirects are followed while the chain of visited addresses holds at most this many.
inline constexpr std::size_t kResolverMaxChain = 5;

// The bare domain or a subdomain of it, the short domain or a subdomain of it, or exactly
// the short-link domain; letter case does not matter.
bool is_facebook_host(const ScrapeSettings& settings, std::string_view host);

// The resolved address, or "bad_url", "not_facebook", or the HTTP client's error text.
Result<std::string> resolve_fb_url(const ScrapeSettings& settings, std::string_view url);

// The cleaning of the final address: a "/login" page's "next" target when it is a Facebook
// address, then the query removed ("id" kept on "/profile.php"). `address` must parse.
std::string clean_resolved_address(const ScrapeSettings& settings, std::string_view address);

}  // namespace rh::scrape
