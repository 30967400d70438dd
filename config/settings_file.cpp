/*
 * Loads a whole settings file into memory under a size cap and parses it as JSON; each failing
 * step returns its own error text.
 */
#include "config/settings_file.h"

#include <fstream>

namespace rh::config {

Result<Json> read_settings_json(const std::string& path) {
  constexpr std::size_t kMaxFileBytes = 1024 * 1024;
  std::ifstream in(path, std::ios::binary);
  if (!in) return err("cannot open the settings file");
  std::string text;
  char buf[4096];
  // The last, short read sets failbit yet still delivers bytes, so gcount() keeps the file's tail
  // from being lost.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxFileBytes) return err("the settings file is larger than 1 MiB");
  }
  if (in.bad()) return err("cannot read the settings file");
  auto json = parse_json(text, 16);
  if (!json) return err("the settings file is not valid JSON");
  return std::move(*json);
}

}  // namespace rh::config
