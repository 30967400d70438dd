// The text members of the JSON answers the podcast lookups get: the directory's search
// results and the oEmbed endpoint's show.
#pragma once

#include <string>

#include "common/json.h"

namespace rh::scrape {

// The string member `key` of an object, or empty when it is missing or not a string.
inline std::string text_or_empty(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace rh::scrape
