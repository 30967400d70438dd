/*
 * Normalises profile names and checks, byte by byte, which handles and record keys may go into a
 * request or a permalink.
 */
#include "scrape/bluesky/handles.h"

#include "scrape/text/unicode.h"

namespace rh::scrape {

namespace {

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string normalize_handle(std::string_view text) {
  std::string trimmed = trim_white_space(text);
  // Trimming comes first: " @@Foo.Bar " becomes foo.bar, while "@ foo" keeps its inner space and
  // fails is_bluesky_handle.
  std::string_view rest = trimmed;
  while (!rest.empty() && rest.front() == '@') rest.remove_prefix(1);
  return to_lower_full(rest);
}

bool is_bluesky_handle(std::string_view handle) {
  if (handle.empty() || handle.size() > 253) return false;
  for (char c : handle)
    if (!is_ascii_alnum(c) && c != '-' && c != '.' && c != '_' && c != ':') return false;
  return true;
}

bool is_bluesky_record_key(std::string_view key) {
  // The two dot names would act as path steps in a permalink.
  if (key.empty() || key.size() > 512 || key == "." || key == "..") return false;
  for (char c : key)
    if (!is_ascii_alnum(c) && c != '.' && c != '-' && c != '_' && c != ':' && c != '~')
      return false;
  return true;
}

}  // namespace rh::scrape
