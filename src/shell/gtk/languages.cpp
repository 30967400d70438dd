/*
 * Cuts, rewrites and filters each locale name in one pass, keeping the caller's order of
 * preference.
 */
#include "shell/gtk/languages.h"

#include <algorithm>

namespace rh::shell {

namespace {

bool is_tag_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

std::vector<std::string> language_tags(const std::vector<std::string>& glib_names) {
  std::vector<std::string> tags;
  for (std::string name : glib_names) {
    name = name.substr(0, name.find_first_of(".@"));
    std::replace(name.begin(), name.end(), '_', '-');
    // Tested after the cut, so "C.UTF-8" is dropped as "C" too.
    if (name.empty() || name == "C" || name == "POSIX") continue;
    if (!std::all_of(name.begin(), name.end(), is_tag_char) || name.front() == '-') continue;
    // "de_DE.UTF-8" and "de_DE" both arrive here as "de-DE"; the first keeps its place.
    if (std::find(tags.begin(), tags.end(), name) == tags.end()) tags.push_back(name);
  }
  return tags;
}

}  // namespace rh::shell
