// A YouTube channel's picture for the sources list: its og:image, else the first avatar
// thumbnail of the page data.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "scrape/client/http_client.h"
#include "scrape/settings.h"

namespace rh::scrape {

// The channel's picture, looked up with the caller's client; nothing on any failure.
std::optional<std::string> fetch_youtube_avatar(const HttpClient& client,
                                                const ScrapeSettings& settings,
                                                std::string_view profile_name);
// The og:image value when there is one, else the first avatar thumbnail of the page data.
std::optional<std::string> youtube_avatar_from_page(const std::optional<std::string>& og_image,
                                                    std::string_view page);

}  // namespace rh::scrape
