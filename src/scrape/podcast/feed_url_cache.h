// The feed addresses the directory search found, by show id, kept for the process's life
// so that a show is searched for once.
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace rh::scrape {

// Show id → feed address for the process's life; locked only for one lookup or store.
struct FeedUrlCache {
  std::unique_lock<std::mutex> lock;
  std::map<std::string, std::string, std::less<>>& urls;
};
FeedUrlCache lock_feed_url_cache();

}  // namespace rh::scrape
