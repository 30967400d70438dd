// Facebook's basic-HTML site: a profile page cut into post blocks (<article> elements, or
// failing those the data-ft <div>s), each block read for its text, picture, link and time.
// Also the post-text key and the time reader that the full-site extraction shares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "scrape/scraped_post.h"
#include "scrape/settings.h"

namespace rh::scrape::facebook {

inline constexpr std::size_t kMaxPagePosts = 10;

// What reading one page gave: the posts and the log lines of the reading, in order, for the
// caller to write (all to standard output).
struct PagePosts {
  std::vector<ScrapedPost> posts;
  std::vector<std::string> log;
};

// At most 10 posts, ids "fb-<handle variant>-<position>".
PagePosts parse_basic_page(std::string_view page, std::string_view variant,
                           const ScrapeSettings& settings);

// Reads one block; appends a post unless the block is sponsored, its text is junk or too
// short, or a post with the same key was taken already.
void parse_basic_block(std::string_view block, std::string_view opening_tag,
                       std::string_view variant, const ScrapeSettings& settings, PagePosts& page,
                       std::unordered_set<std::string>& keys);

// The first 80 characters of the text without white space, each lower-cased on its own.
std::string post_text_key(std::string_view text);
// Login, sign-up and error texts, and short texts without a letter.
bool is_junk_text(std::string_view text);

// The first picture of the content network in the block (an http(s) address).
std::optional<std::string> basic_block_image(std::string_view block,
                                             const ScrapeSettings& settings);
// The post's own link in the block, else the profile's address on the full site.
std::string basic_block_permalink(std::string_view block, std::string_view variant,
                                  const ScrapeSettings& settings);
// Seconds since 1970 after "creation_time": or "publish_time": (more than 10^9), or nothing.
std::optional<std::uint64_t> basic_block_time(std::string_view text);
// ISO text of a post time; the time of the scrape when it is past what ISO text can hold.
std::string post_time_text(std::uint64_t seconds);

}  // namespace rh::scrape::facebook
