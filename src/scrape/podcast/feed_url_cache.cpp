/*
 * Returns one shared map with its lock already held; destroying the result unlocks it.
 */
#include "scrape/podcast/feed_url_cache.h"

namespace rh::scrape {

FeedUrlCache lock_feed_url_cache() {
  static std::mutex mutex;
  static std::map<std::string, std::string, std::less<>> urls;
  return FeedUrlCache{std::unique_lock<std::mutex>(mutex), urls};
}

}  // namespace rh::scrape
