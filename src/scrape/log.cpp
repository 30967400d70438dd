// Log lines of the scrapers: escaped to one line each, written whole under one lock.
#include "scrape/log.h"

#include <unicode/uchar.h>

#include <cstdio>
#include <mutex>

#include "scrape/text/unicode.h"

namespace rh::scrape {
namespace {

// A function-local static is built on first use, so logging during the start-up of other globals
// still finds a ready mutex.
std::mutex& log_mutex() {
  static std::mutex m;
  return m;
}

void append_hex_escape(std::string& out, char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
  out.append(buf);
}

// Characters that would break a line or are invisible controls.
bool breaks_line(char32_t c) {
  // The range from 0x7F takes in U+0085 (next line); U+2028 and U+2029 are the Unicode line and
  // paragraph separators.
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Adds the line's own newline at the end, the only raw one in the result, so that text and line
// end go out in one write.
std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = next_code_point(text, i);
    if (c == '\n') {
      out.append("\\n");
    } else if (c == '\r') {
      out.append("\\r");
    } else if (c == '\t') {
      out.append("\\t");
    } else if (breaks_line(c)) {
      append_hex_escape(out, c);
    } else if (c == 0xFFFD && i - start == 1) {
      // U+FFFD from a single byte means broken input, because a real U+FFFD takes three bytes in
      // UTF-8. Writing the character instead of the byte keeps the output valid.
      append_code_point(out, c);  // an invalid byte
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  out.push_back('\n');
  return out;
}

void write_line(std::FILE* stream, std::string_view line) {
  // Escaped before the lock is taken, to hold it only for the write and flush. Both streams share
  // the mutex, so lines from different threads do not mix.
  const std::string text = one_line(line);
  const std::lock_guard<std::mutex> lock(log_mutex());
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// What Rust's debug rendering escapes besides quotes, backslashes and the named controls:
// controls, format characters, separators other than the space, unassigned and private
// code points and combining (grapheme-extending) marks.
bool needs_debug_escape(char32_t c) {
  // ASCII is settled here without ICU. This also keeps the plain space unescaped, although its
  // category is a space separator.
  if (c < 0x20 || c == 0x7F) return true;
  if (c < 0x7F) return false;
  const auto cp = static_cast<UChar32>(c);
  // Asked before the category, because the switch below lets marks through, and a raw one would
  // combine with the character before it.
  if (u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND)) return true;
  switch (u_charType(cp)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    default:
      return false;
  }
}

}  // namespace

void log_out(std::string_view line) {
  write_line(stdout, line);
}

void log_err(std::string_view line) {
  write_line(stderr, line);
}

// The result is a view into `url` and lives no longer than its text. It may be shorter than
// max_bytes when the limit falls inside a character.
std::string_view log_address(std::string_view url, std::size_t max_bytes) {
  if (url.size() <= max_bytes) return url;
  return url.substr(0, floor_char_boundary(url, max_bytes));
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = next_code_point(text, i);
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\0':
        out.append("\\0");
        break;
      default:
        if (c == 0xFFFD && i - start == 1) {
          append_code_point(out, c);  // an invalid byte
        } else if (needs_debug_escape(c)) {
          append_hex_escape(out, c);
        } else {
          out.append(text.substr(start, i - start));
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace rh::scrape
