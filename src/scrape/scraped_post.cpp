// Wire texts of the scrape outcome.
#include "scrape/scraped_post.h"

namespace rh::scrape {

std::string_view status_text(ScrapeStatus status) {
  switch (status) {
    case ScrapeStatus::Ok:
      return "ok";
    case ScrapeStatus::Private:
      return "private";
    case ScrapeStatus::NotFound:
      return "not_found";
    case ScrapeStatus::RateLimited:
      return "rate_limited";
  }
  return "ok";
}

}  // namespace rh::scrape
