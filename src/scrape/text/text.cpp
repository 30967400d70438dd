// Text helpers of the scrapers: character references, RSS pieces, HTML to text, meta tags
// and JSON string bodies.
#include "scrape/text/text.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "scrape/text/unicode.h"

namespace rh::scrape {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits only (no sign), in the given base, at most U+10FFFF; nothing otherwise.
std::optional<char32_t> parse_code(std::string_view digits, int base) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    const int d = hex_value(c);
    if (d < 0 || d >= base) return std::nullopt;
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    if (value > 0x10FFFF) return std::nullopt;  // checked per digit: never overflows
  }
  return static_cast<char32_t>(value);
}

bool is_scalar(char32_t c) {
  return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// The text a reference name stands for, or nothing when it is not one we decode.
std::optional<std::string> reference_text(std::string_view name) {
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "amp") return "&";
  if (name == "quot") return "\"";
  if (name == "apos") return "'";
  if (name == "nbsp") return " ";
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  std::optional<char32_t> code;
  if (name[1] == 'x' || name[1] == 'X') {
    code = parse_code(name.substr(2), 16);
  } else {
    code = parse_code(name.substr(1), 10);
  }
  if (!code || !is_scalar(*code)) return std::nullopt;
  std::string out;
  append_code_point(out, *code);
  return out;
}

// Decodes the references of `s` from byte `from` on, in place: a reference is never
// shorter than the text it stands for, so the write position never passes the read one.
void decode_entities_in_place(std::string& s, std::size_t from) {
  constexpr std::size_t kMaxCollected = 12;
  char* d = s.data();
  const std::size_t n = s.size();
  const std::string_view view(d, n);
  std::size_t r = from;
  std::size_t w = from;
  const auto keep = [&](std::size_t begin, std::size_t end) {
    if (w != begin) std::memmove(d + w, d + begin, end - begin);
    w += end - begin;
  };
  while (r < n) {
    const void* hit = std::memchr(d + r, '&', n - r);
    const std::size_t amp =
        hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - d) : n;
    keep(r, amp);
    if (amp == n) break;
    // Collect up to 12 characters after "&" until ";".
    std::size_t pos = amp + 1;
    std::size_t collected = 0;
    bool closed = false;
    while (pos < n && collected < kMaxCollected) {
      std::size_t next = pos;
      const char32_t c = next_code_point(view, next);
      if (c == ';') {
        closed = true;
        break;
      }
      pos = next;
      ++collected;
    }
    if (!closed) {
      keep(amp, pos);
      r = pos;
      continue;
    }
    if (const auto decoded = reference_text(view.substr(amp + 1, pos - amp - 1))) {
      std::memcpy(d + w, decoded->data(), decoded->size());
      w += decoded->size();
    } else {
      keep(amp, pos + 1);
    }
    r = pos + 1;
  }
  s.resize(w);
}

}  // namespace

std::string decode_html_entities(std::string_view text) {
  std::string out(text);
  const std::size_t amp = text.find('&');
  if (amp != std::string_view::npos) decode_entities_in_place(out, amp);
  return out;
}

std::optional<std::string> extract_tag_text(std::string_view text, std::string_view tag) {
  std::string open = "<";
  open.append(tag).append(">");
  std::string close = "</";
  close.append(tag).append(">");
  const std::size_t start = text.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t body = start + open.size();
  const std::size_t end = text.find(close, body);
  if (end == std::string_view::npos) return std::nullopt;
  return decode_html_entities(text.substr(body, end - body));
}

std::string strip_cdata(std::string_view text) {
  constexpr std::string_view kOpen = "<![CDATA[";
  constexpr std::string_view kClose = "]]>";
  std::string trimmed = trim_white_space(text);
  const std::string_view t = trimmed;
  if (t.size() >= kOpen.size() + kClose.size() && starts_with(t, kOpen) &&
      t.substr(t.size() - kClose.size()) == kClose) {
    return trim_white_space(t.substr(kOpen.size(), t.size() - kOpen.size() - kClose.size()));
  }
  return trimmed;
}

std::optional<std::string> find_itunes_image(std::string_view text) {
  const std::size_t tag = text.find("<itunes:image");
  if (tag == std::string_view::npos) return std::nullopt;
  constexpr std::string_view kHref = "href=\"";
  const std::size_t href = text.find(kHref, tag);
  if (href == std::string_view::npos) return std::nullopt;
  const std::size_t start = href + kHref.size();
  const std::size_t end = text.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view value = text.substr(start, end - start);
  if (!starts_with(value, "http")) return std::nullopt;
  return decode_html_entities(value);
}

std::optional<std::string> feed_image_url(std::optional<std::string> first, std::string_view text) {
  if (first) return first;
  constexpr std::string_view kImage = "<image>";
  const std::size_t image = text.find(kImage);
  if (image == std::string_view::npos) return std::nullopt;
  const auto url = extract_tag_text(text.substr(image + kImage.size()), "url");
  if (!url) return std::nullopt;
  std::string trimmed = trim_white_space(*url);
  if (!starts_with(trimmed, "http")) return std::nullopt;
  return trimmed;
}

namespace {

// Byte classes of the collapsing pass of html_to_text.
enum ByteClass : unsigned char { kPlain, kSpace, kTagOpen, kWide };

constexpr std::array<unsigned char, 256> kByteClass = [] {
  std::array<unsigned char, 256> table{};
  for (int b = 0; b < 256; ++b) {
    if (b >= 0x80) {
      table[b] = kWide;
    } else if (b == ' ' || (b >= 0x09 && b <= 0x0D)) {
      table[b] = kSpace;
    } else if (b == '<') {
      table[b] = kTagOpen;
    } else {
      table[b] = kPlain;
    }
  }
  return table;
}();

}  // namespace

// One pass over the page into one buffer: tags become a space, runs of white space one
// space, none at either end; then the references are decoded in place. Plain runs are
// copied whole, so most bytes cost one table look-up.
std::string html_to_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const char* const data = text.data();
  const std::size_t n = text.size();
  bool last_space = true;  // nothing written yet: leading white space is dropped
  const auto write_space = [&] {
    if (!last_space) {
      out.push_back(' ');
      last_space = true;
    }
  };
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = i;
    while (run < n && kByteClass[static_cast<unsigned char>(data[run])] == kPlain) ++run;
    if (run > i) {
      out.append(data + i, run - i);  // ">" outside a tag is ordinary
      last_space = false;
      i = run;
      if (i == n) break;
    }
    switch (kByteClass[static_cast<unsigned char>(data[i])]) {
      case kSpace:
        write_space();
        ++i;
        break;
      case kTagOpen: {
        write_space();
        // Everything inside the tag is dropped; no byte of a longer character is ">".
        const void* close = std::memchr(data + i + 1, '>', n - i - 1);
        i = close != nullptr ? static_cast<std::size_t>(static_cast<const char*>(close) - data) + 1
                             : n;
        break;
      }
      default: {
        const std::size_t start = i;
        const char32_t c = next_code_point(text, i);
        if (is_white_space(c)) {
          write_space();
        } else {
          if (c == 0xFFFD && i - start == 1) {
            append_code_point(out, c);  // an invalid byte never reaches the output as is
          } else {
            out.append(data + start, i - start);
          }
          last_space = false;
        }
        break;
      }
    }
  }
  if (last_space && !out.empty()) out.pop_back();
  if (const std::size_t amp = out.find('&'); amp != std::string::npos) {
    decode_entities_in_place(out, amp);
  }
  return out;
}

}  // namespace rh::scrape

namespace rh::scrape {
namespace {

using Wide = __int128;

// Splits at runs of Unicode white space.
// The first `N` tokens of the text split at runs of Unicode white space (fewer when it
// has fewer), without allocating: a date needs six at most.
template <std::size_t N>
struct Tokens {
  std::array<std::string_view, N> items{};
  std::size_t count = 0;
};

template <std::size_t N>
Tokens<N> first_tokens(std::string_view text) {
  Tokens<N> out;
  std::size_t i = 0;
  std::size_t token_start = std::string_view::npos;
  while (i < text.size() && out.count < N) {
    const std::size_t start = i;
    const auto b = static_cast<unsigned char>(text[i]);
    bool space = false;
    if (b < 0x80) {
      space = b == ' ' || (b >= 0x09 && b <= 0x0D);
      ++i;
    } else {
      space = is_white_space(next_code_point(text, i));
    }
    if (space) {
      if (token_start != std::string_view::npos) {
        out.items[out.count++] = text.substr(token_start, start - token_start);
        token_start = std::string_view::npos;
      }
    } else if (token_start == std::string_view::npos) {
      token_start = start;
    }
  }
  if (token_start != std::string_view::npos && out.count < N) {
    out.items[out.count++] = text.substr(token_start, i - token_start);
  }
  return out;
}

// A decimal integer with an optional sign that fits 64 bits; nothing otherwise.
std::optional<std::int64_t> parse_int64(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;  // |INT64_MIN|
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (magnitude > (kLimit - d) / 10) return std::nullopt;
    magnitude = magnitude * 10 + d;
  }
  if (!negative && magnitude == kLimit) return std::nullopt;
  if (negative) return magnitude == kLimit ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  return static_cast<std::int64_t>(magnitude);
}

std::optional<int> parse_month(std::string_view token) {
  static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  if (token.size() != 3) return std::nullopt;
  char lower[3];
  for (std::size_t k = 0; k < 3; ++k) {
    const char c = token[k];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return std::nullopt;
    lower[k] = static_cast<char>(c | 0x20);
  }
  for (int m = 0; m < 12; ++m) {
    if (kMonths[m] == std::string_view(lower, 3)) return m + 1;
  }
  return std::nullopt;
}

// Days from 0000-03-01 of a proleptic Gregorian date (months counted from March); any
// 64-bit year and day fit the 128-bit arithmetic.
Wide days_from_march_zero(std::int64_t year, int month, std::int64_t day) {
  Wide y = year;
  if (month <= 2) y -= 1;
  const Wide era = (y >= 0 ? y : y - 399) / 400;
  const Wide yoe = y - era * 400;                       // [0, 399]
  const int mp = month > 2 ? month - 3 : month + 9;     // [0, 11]
  const Wide doy = (153 * mp + 2) / 5 + Wide{day} - 1;  // day is not range-checked
  const Wide doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

constexpr std::int64_t kMarchZeroToEpoch = 62162035200;  // 0000-03-01 → 1970-01-01
constexpr std::int64_t kYear10000 = 253402300800;        // 10000-01-01T00:00:00Z

}  // namespace

std::optional<std::int64_t> parse_rfc2822_date(std::string_view text) {
  const Tokens<6> found = first_tokens<6>(text);
  const auto& tokens = found.items;
  std::size_t first = 0;
  if (found.count > 0 && tokens[0].back() == ',') first = 1;
  if (found.count < first + 5) return std::nullopt;
  const auto day = parse_int64(tokens[first]);
  const auto month = parse_month(tokens[first + 1]);
  const auto year = parse_int64(tokens[first + 2]);
  if (!day || !month || !year || *year > 9999) return std::nullopt;

  // Hours, minutes and seconds: the first three pieces between colons.
  std::array<std::string_view, 3> parts{};
  std::size_t part_count = 0;
  std::string_view time = tokens[first + 3];
  while (part_count < parts.size()) {
    const std::size_t colon = time.find(':');
    parts[part_count++] = time.substr(0, colon);
    if (colon == std::string_view::npos) break;
    time.remove_prefix(colon + 1);
  }
  if (part_count < 2) return std::nullopt;
  const auto hours = parse_int64(parts[0]);
  const auto minutes = parse_int64(parts[1]);
  if (!hours || !minutes) return std::nullopt;
  std::int64_t seconds = 0;
  if (part_count >= 3) {
    if (const auto s = parse_int64(parts[2])) seconds = *s;
  }

  Wide offset = 0;
  const std::string_view zone = tokens[first + 4];
  if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) {
    for (std::size_t k = 1; k < 5; ++k) {
      if (zone[k] < '0' || zone[k] > '9') return std::nullopt;
    }
    const int hh = (zone[1] - '0') * 10 + (zone[2] - '0');
    const int mm = (zone[3] - '0') * 10 + (zone[4] - '0');
    offset = hh * 3600 + mm * 60;
    if (zone[0] == '+') offset = -offset;
  }

  const Wide total = days_from_march_zero(*year, *month, *day) * 86400 + Wide{*hours} * 3600 +
                     Wide{*minutes} * 60 + Wide{seconds} + offset - kMarchZeroToEpoch;
  if (total < 0 || total >= kYear10000) return std::nullopt;
  return static_cast<std::int64_t>(total);
}

std::string format_iso_utc(std::uint64_t seconds) {
  // Civil-from-days on unsigned 64-bit values: days < 2^47 and every product below stays
  // far under 2^64, so any input formats without overflow (years past 9999 simply get
  // more digits).
  const std::uint64_t days = seconds / 86400;
  const std::uint64_t rem = seconds % 86400;
  const std::uint64_t z = days + 719468;  // days since 0000-03-01
  const std::uint64_t era = z / 146097;
  const std::uint64_t doe = z - era * 146097;
  const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::uint64_t mp = (5 * doy + 2) / 153;
  const std::uint64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::uint64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::uint64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

  char buf[64];
  const int n = std::snprintf(
      buf, sizeof buf, "%04llu-%02llu-%02lluT%02llu:%02llu:%02llu.000Z",
      static_cast<unsigned long long>(year), static_cast<unsigned long long>(month),
      static_cast<unsigned long long>(day), static_cast<unsigned long long>(rem / 3600),
      static_cast<unsigned long long>(rem / 60 % 60), static_cast<unsigned long long>(rem % 60));
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string now_iso_utc() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return format_iso_utc(secs > 0 ? static_cast<std::uint64_t>(secs) : 0);
}

}  // namespace rh::scrape

namespace rh::scrape {
namespace {

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The end of the tag whose attribute ends at `from` (outside quotes): the first ">" or
// "<" outside double quotes, or the text's end.
std::size_t tag_end(std::string_view html, std::size_t from) {
  bool quoted = false;
  for (std::size_t i = from; i < html.size(); ++i) {
    const char c = html[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == '>' || c == '<')) {
      return i;
    }
  }
  return html.size();
}

// The double-quoted content attribute inside one tag's text.
std::optional<std::string_view> content_attribute(std::string_view tag) {
  constexpr std::string_view kContent = "content=\"";
  std::size_t from = 0;
  while (true) {
    const std::size_t at = tag.find(kContent, from);
    if (at == std::string_view::npos) return std::nullopt;
    from = at + 1;
    // An attribute of its own, not the tail of another name (data-content="...").
    if (at == 0 || !(is_ascii_space(tag[at - 1]) || tag[at - 1] == '"')) continue;
    const std::size_t start = at + kContent.size();
    const std::size_t end = tag.find('"', start);
    if (end == std::string_view::npos) return std::nullopt;
    return tag.substr(start, end - start);
  }
}

}  // namespace

std::optional<std::string> find_meta_content(std::string_view html, std::string_view key) {
  static constexpr std::string_view kAttributes[] = {"property", "name", "itemprop"};
  for (const std::string_view attribute : kAttributes) {
    std::string marker(attribute);
    marker.append("=\"").append(key).append("\"");
    const std::size_t at = html.find(marker);  // only the first occurrence counts
    if (at == std::string_view::npos) continue;
    const std::size_t open = html.rfind('<', at);
    if (open == std::string_view::npos) continue;
    const std::size_t close = tag_end(html, at + marker.size());
    if (const auto value = content_attribute(html.substr(open, close - open))) {
      return decode_html_entities(*value);
    }
  }
  return std::nullopt;
}

std::string unescape_json_string(std::string_view text) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::string out;
  out.reserve(text.size());
  // Reads "\u" + up to four characters at `i` (just past the backslash's "u"): the number,
  // or nothing when it is not hexadecimal; `i` moves past the characters either way.
  const auto read_hex4 = [&](std::size_t& i) -> std::optional<char32_t> {
    std::uint32_t value = 0;
    std::size_t digits = 0;
    bool valid = true;
    for (int k = 0; k < 4 && i < text.size(); ++k) {
      const char32_t c = next_code_point(text, i);
      const int d = c < 0x80 ? hex_value(static_cast<char>(c)) : -1;
      if (d < 0) valid = false;
      value = value * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
      ++digits;
    }
    if (!valid || digits == 0) return std::nullopt;
    return static_cast<char32_t>(value);
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t slash = text.find('\\', i);
    if (slash == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, slash - i));
    i = slash + 1;
    if (i >= text.size()) break;  // a backslash at the very end is dropped
    const std::size_t escaped_start = i;
    const char32_t c = next_code_point(text, i);
    switch (c) {
      case '"':
        out.push_back('"');
        continue;
      case '/':
        out.push_back('/');
        continue;
      case '\\':
        out.push_back('\\');
        continue;
      case 'n':
        out.push_back('\n');
        continue;
      case 'r':
        out.push_back('\r');
        continue;
      case 't':
        out.push_back('\t');
        continue;
      case 'u':
        break;
      default:
        out.push_back('\\');
        out.append(text.substr(escaped_start, i - escaped_start));
        continue;
    }
    const auto unit = read_hex4(i);
    if (!unit) continue;  // an invalid number writes nothing
    if (*unit >= 0xD800 && *unit <= 0xDBFF) {
      // A high surrogate joins a directly following escaped low surrogate.
      if (text.substr(i, 2) == "\\u") {
        std::size_t j = i + 2;
        const auto low = read_hex4(j);
        if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
          append_code_point(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
          i = j;
          continue;
        }
      }
      append_code_point(out, kReplacement);
    } else if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
      append_code_point(out, kReplacement);
    } else {
      append_code_point(out, *unit);
    }
  }
  return out;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t at = text.find(from, pos);
    if (at == std::string_view::npos) break;
    out.append(text.substr(pos, at - pos)).append(to);
    pos = at + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::string unescape_address_escapes(std::string_view text, unsigned escapes) {
  // Page data escapes every "/" of an address, so escapes stand a few bytes apart: a plain
  // walk into a buffer of the input's size (the output is never longer) beats a search per
  // escape.
  std::string out(text.size(), '\0');
  char* o = out.data();
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    if (*p != '\\') {
      *o++ = *p++;
      continue;
    }
    const auto left = static_cast<std::size_t>(end - p);
    if ((escapes & kEscapedSlash) != 0 && left >= 2 && p[1] == '/') {
      *o++ = '/';
      p += 2;
      continue;
    }
    if (left >= 6 && p[1] == 'u' && p[2] == '0' && p[3] == '0' && p[4] == '2') {
      const char last = p[5];
      const char plain = (last == 'F' || last == 'f') && (escapes & kSlashCode) != 0 ? '/'
                         : last == '6' && (escapes & kAmpersandCode) != 0            ? '&'
                         : last == '5' && (escapes & kPercentCode) != 0              ? '%'
                                                                                     : '\0';
      if (plain != '\0') {
        *o++ = plain;
        p += 6;
        continue;
      }
    }
    *o++ = *p++;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

}  // namespace rh::scrape
