// Image inlining: fetches one picture (or short video) of a post and turns it into a
// "data:" URL, so that the interface shows it without loading it from the network's host.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "scrape/client/http_client.h"
#include "scrape/settings.h"

namespace rh::scrape {

// Bodies larger than this are refused (the size itself is accepted).
inline constexpr std::size_t kMaxInlineImageBytes = 8000000;

// The scraping client for pictures taken from posts: the private-address guard of the
// settings, and bodies refused past the settings' image cap while they are read.
Result<HttpClient> make_image_client(const ScrapeSettings& settings);

// Referer, Accept and the fetch-metadata headers of a picture request, in that order.
Headers image_request_headers(std::string_view referer);

struct InlinedCount {
  std::size_t ok = 0;
  std::size_t failed = 0;
};
// Every post's "imageUrl" and "videoThumbUrl" (a non-empty text not already "data:")
// fetched through the picture client into a "data:" address, `referer` as the page; a
// picture that fails keeps its address. Nothing when the picture client cannot be made.
std::optional<InlinedCount> inline_post_pictures(std::vector<Json>& posts,
                                                 const ScrapeSettings& settings,
                                                 const std::string& referer);

// "data:<type>;base64,<body>" of the picture at `address`, or nothing (logged). The cap is
// the smaller of kMaxInlineImageBytes and the client's body cap.
std::optional<std::string> inline_image_data_url(const HttpClient& client,
                                                 const std::string& address,
                                                 const std::string& referer);

// The MIME type of a data URL: the answer's image/ or video/ type when well-formed, else
// one chosen by the address's extension.
std::string choose_image_mime(std::string_view content_type, std::string_view address);
// True for a type/subtype of token characters.
bool is_mime_type(std::string_view type);

// Standard Base64 with padding, no line breaks.
std::string base64_encode(std::string_view bytes);

}  // namespace rh::scrape
