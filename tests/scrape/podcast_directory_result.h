// One result of a podcast-directory answer, as the directory tests build their answers.
#pragma once

#include <string>

#include "common/json.h"

namespace rh::scrape {

inline Json result(const std::string& name, const std::string& artist, const std::string& feed) {
  return Json{{"collectionName", name}, {"artistName", artist}, {"feedUrl", feed}};
}

}  // namespace rh::scrape
