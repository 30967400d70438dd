/*
 * Maps a request path to an embedded file by cutting query and fragment, decoding, dropping
 * leading slashes and comparing exact, case-sensitive names.
 */
#include "shell/gtk/app_assets.h"

#include <optional>
#include <string>

namespace rh::shell {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    // Two characters must follow the percent sign: "%4" at the end fails the whole path. So does
    // "%00", which would put a NUL into the name.
    if (i + 2 >= in.size()) return std::nullopt;
    int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

}  // namespace

const config::EmbeddedFile* find_app_asset(std::span<const config::EmbeddedFile> assets,
                                           std::string_view path) {
  // Cut before decoding, so an encoded "%3F" stays part of the name instead of starting a query.
  if (auto cut = path.find_first_of("?#"); cut != std::string_view::npos)
    path = path.substr(0, cut);
  std::optional<std::string> name = percent_decode(path);
  if (!name) return nullptr;
  // Views into `name`, which therefore has to outlive the search.
  std::string_view wanted = *name;
  while (!wanted.empty() && wanted.front() == '/') wanted.remove_prefix(1);
  if (wanted.empty()) wanted = "index.html";
  for (const config::EmbeddedFile& file : assets)
    if (file.path == wanted) return &file;
  return nullptr;
}

}  // namespace rh::shell
