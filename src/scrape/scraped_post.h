// What a network's scraper hands to the worker.
#pragma once

#include <string_view>
#include <vector>

#include "common/json.h"

namespace rh::scrape {

enum class ScrapeStatus { Ok = 0, Private = 1, NotFound = 2, RateLimited = 3 };

std::string_view status_text(ScrapeStatus status);  // "ok", "private", "not_found", "rate_limited"

// One post: a JSON object with keys drawn from id, body, imageUrl, videoThumbUrl, videoUrl,
// audioUrl, authorName, authorAvatar, permalink, publishedAt, tsUnknown, tsEstimated,
// likelyComment, externalUrl.
using ScrapedPost = Json;

struct ScrapeOutcome {
  std::vector<ScrapedPost> posts;
  ScrapeStatus status = ScrapeStatus::Ok;
};

}  // namespace rh::scrape
