// The settings the YouTube tests scrape with: the site at `base`, the video stills on a
// test host.
#pragma once

#include <string>

#include "scrape/settings.h"

namespace rh::scrape {

inline ScrapeSettings youtube_settings(const std::string& base = "https://www.youtube.com") {
  ScrapeSettings s;
  s.youtube_web = base;
  s.youtube_thumbs = "https://thumbs.test";
  s.scrape_timeout_ms = 10000;
  return s;
}

}  // namespace rh::scrape
