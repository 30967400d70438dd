// Link previews: for posts with a link and no picture or hardly any text, reads the linked
// page's Open Graph (or Twitter card) metadata and fills in the picture and the text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scrape/scraped_post.h"
#include "scrape/settings.h"

namespace rh::og {

struct LinkPreview {
  std::optional<std::string> image;
  std::optional<std::string> title;
  std::optional<std::string> description;
};

// Changes the posts in place: one page fetch per qualifying post, spaced by the settings'
// pause, answered from the process-wide cache when the address was read before.
void enrich_link_previews(std::vector<scrape::ScrapedPost>& posts,
                          const scrape::ScrapeSettings& settings);

// True when the address holds one of the settings' host markers (case-insensitive) or its
// path ends in a picture, document or media extension.
bool should_skip_preview_url(std::string_view address, const scrape::ScrapeSettings& settings);

// The content of the meta tag whose property or name is `key`, with a few references
// decoded; untrimmed.
std::optional<std::string> parse_og_meta(std::string_view html, std::string_view key);

// The preview of a page: image (http(s) addresses only), title and description.
LinkPreview read_link_preview(std::string_view html);

// The first "https://" link of a post text (trailing punctuation removed; 13 bytes at
// least), and the length in characters of the text without its links, trimmed.
std::optional<std::string> find_body_link(std::string_view body);
std::size_t stripped_length(std::string_view body);

// The process-wide cache of previews by exact address. Each call takes the lock for one
// look-up or one store; when full, a new address evicts the oldest entry.
std::optional<LinkPreview> preview_cache_lookup(const std::string& address);
void preview_cache_store(const std::string& address, LinkPreview preview, std::size_t max_entries);
std::size_t preview_cache_size();
void preview_cache_clear();

}  // namespace rh::og
