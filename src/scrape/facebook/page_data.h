// Facebook's full site: the posts of a profile page read out of the JSON fragments its
// scripts carry, without parsing the page as JSON. Each post text found after a fixed key
// marker gets its picture, title, outbound link, post link and time from bounded windows
// of page text around it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "scrape/facebook/basic_page.h"
#include "scrape/settings.h"

namespace rh::scrape::facebook {

// At most 10 posts in page order, ids "fb-<variant>-<n>"; the log lines of the reading.
PagePosts extract_facebook_posts(std::string_view page, std::string_view variant,
                                 const std::optional<std::string>& avatar_basename,
                                 const ScrapeSettings& settings);

// Pictures already given to a post of this page, by address and by file name.
struct UsedImages {
  std::unordered_set<std::string> addresses;
  std::unordered_set<std::string> basenames;
  void add(const std::string& address);
};
bool is_image_used(const UsedImages& used, std::string_view address);
bool is_page_avatar(const std::optional<std::string>& avatar_basename, std::string_view address);

// The first picture of the content network in a window of page text.
std::optional<std::string> find_page_image(std::string_view window,
                                           const std::optional<std::string>& avatar_basename,
                                           const UsedImages& used, const ScrapeSettings& settings);
// The first picture of a linked page (the network's copies of outside pictures).
std::optional<std::string> find_external_image(std::string_view window,
                                               const std::optional<std::string>& avatar_basename,
                                               const UsedImages& used,
                                               const ScrapeSettings& settings);

// The outbound link of a post from the text after it (escapes of page data removed).
std::optional<std::string> find_outbound_link(std::string_view after,
                                              const ScrapeSettings& settings);
// An http(s) address at the start of `value`, up to white space, a quote or a backslash.
std::optional<std::string> link_from_value(std::string_view value, const ScrapeSettings& settings);
// The post's own address from its story data, when it is one of the profile's posts or
// photos, a video or a permalink page.
std::optional<std::string> story_permalink(std::string_view window, std::string_view variant,
                                           const ScrapeSettings& settings);

// Percent-decodes to bytes, then reads them as UTF-8 (bytes that are not become U+FFFD).
std::string percent_decode_utf8(std::string_view text);

}  // namespace rh::scrape::facebook
