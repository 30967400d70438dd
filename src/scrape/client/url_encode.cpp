/*
 * Encodes text byte by byte: a byte passes through or becomes "%" and two upper-case hex digits,
 * so a UTF-8 character outside ASCII can take several escapes. Both percent encoders share one
 * loop and differ in which bytes they keep. Form encoding has its own loop, since a space has a
 * third outcome.
 */
#include "scrape/client/url_encode.h"

namespace rh::scrape {

namespace {

bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

void append_escaped(std::string& out, char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // A plain char may be negative from 0x80 up and would index outside the table.
  const auto b = static_cast<unsigned char>(c);
  out += '%';
  out += kHex[b >> 4];
  out += kHex[b & 0xF];
}

template <typename Keep>
std::string encode(std::string_view text, Keep keep) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (keep(c)) {
      out += c;
    } else {
      append_escaped(out, c);
    }
  }
  return out;
}

}  // namespace

std::string percent_encode(std::string_view text, std::string_view keep) {
  return encode(text, [keep](char c) {
    return is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~' ||
           keep.find(c) != std::string_view::npos;
  });
}

std::string encode_path_segment(std::string_view text, std::string_view keep) {
  // `keep` has no effect here: ".." gives "%2E%2E", while "a.b" stays unchanged.
  if (!text.empty() && text.find_first_not_of('.') == std::string_view::npos) {
    return encode(text, [](char) { return false; });
  }
  return percent_encode(text, keep);
}

std::string form_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (is_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      append_escaped(out, c);
    }
  }
  return out;
}

}  // namespace rh::scrape
