// Unicode helpers: strict UTF-8 decoding of our own, character properties and case mapping
// from ICU.
#include "scrape/text/unicode.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace rh::scrape {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Bytes 0x80 to 0xBF have the form 10xxxxxx and never start a character in UTF-8, so the counting
// and boundary helpers can classify a byte without decoding.
bool is_continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// Decodes one strict UTF-8 sequence at `i`. On success returns the code point and sets
// `len`; on failure returns -1 and sets `len` to the length of the maximal ill-formed
// subpart (at least 1), as the Unicode standard recommends for replacement.
std::int32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  len = 1;
  if (b0 < 0x80) return b0;
  std::size_t need = 0;
  std::uint32_t cp = 0;
  // The first byte may narrow this range below. Checking the second byte against it rejects
  // overlong forms, surrogates and values above U+10FFFF before they are assembled, so the result
  // needs no check afterwards.
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // 0xC0 and 0xC1 are left out because they could only begin two-byte forms of ASCII characters.
  // They fall through to the final branch with `len` at 1, like a stray continuation byte.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // no overlong forms
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return -1;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    // A text that ends inside a sequence fails with `len` at the number of bytes accepted so far:
    // E2 82 at the end gives -1 and a length of 2, so the pair becomes one U+FFFD.
    if (i + k >= s.size()) return -1;
    const unsigned char b = byte(i + k);
    const bool ok = k == 1 ? (b >= lo && b <= hi) : is_continuation(b);
    if (!ok) return -1;
    // Each continuation byte adds six bits. For E2 82 AC, `cp` goes from 2 to 0x82 and then to
    // 0x20AC, the euro sign.
    cp = (cp << 6) | (b & 0x3F);
    len = k + 1;
  }
  return static_cast<std::int32_t>(cp);
}

// Encodes without checking, so `c` must be neither a surrogate nor above U+10FFFF;
// append_code_point ensures this for outside callers. For example, U+00E9 takes the second branch
// and gives C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

struct CaseMapCloser {
  void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

using CaseFn = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// Maps one piece of valid UTF-8 shorter than 2^31 bytes; false on an ICU error.
bool map_piece(UCaseMap* map, CaseFn fn, std::string_view piece, std::string& out) {
  const auto in_len = static_cast<int32_t>(piece.size());
  // Case mapping rarely grows a text; a second attempt takes the size ICU asks for.
  std::string buf(piece.size() + piece.size() / 2 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The status starts afresh on each attempt because ICU functions do nothing when handed a
    // status that already holds an error.
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n =
        fn(map, buf.data(), static_cast<int32_t>(buf.size()), piece.data(), in_len, &status);
    // On overflow ICU returns the full length it needs, which becomes the exact size of the second
    // buffer. A result that then leaves no room for a terminator is only a warning to ICU, and
    // U_FAILURE lets it pass.
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0 && n > 0) {
      buf.assign(static_cast<std::size_t>(n), '\0');
      continue;
    }
    if (U_FAILURE(status) || n < 0) return false;
    // `out` grows only after a success, so when false is returned map_case can append the unmapped
    // piece without duplicating anything.
    out.append(buf.data(), static_cast<std::size_t>(n));
    return true;
  }
  return false;
}

}  // namespace

void append_code_point(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  append_utf8(out, c);
}

// Valid sequences are copied byte for byte. The result can be longer than the input, since one bad
// byte becomes the three bytes of U+FFFD; the reserved size is only a starting point.
std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t len = 1;
    const std::int32_t cp = decode_at(bytes, i, len);
    if (cp < 0) {
      append_utf8(out, kReplacement);
    } else {
      out.append(bytes.data() + i, len);
    }
    // decode_at sets `len` to at least 1 even on failure, which keeps this loop moving.
    i += len;
  }
  return out;
}

char32_t next_code_point(std::string_view text, std::size_t& i) {
  if (i >= text.size()) {
    i = text.size();
    // A NUL character in the text also gives 0, so a caller tells the end by comparing `i` with
    // the size before the call.
    return 0;
  }
  std::size_t len = 1;
  const std::int32_t cp = decode_at(text, i, len);
  i += len;
  return cp < 0 ? kReplacement : static_cast<char32_t>(cp);
}

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  // The range test comes first because UChar32 is signed and a large value could turn negative in
  // the cast.
  return c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_alphanumeric(char32_t c) {
  // Setting bit 0x20 folds A-Z onto a-z. The neighbours stay outside: '@' becomes '`', just before
  // 'a', and '[' becomes '{', just after 'z'.
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  if (c > 0x10FFFF) return false;
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  const int8_t type = u_charType(cp);
  // Admits numbers that are not alphabetic, such as the digits of other scripts or U+00BD (one
  // half).
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

// Trims by moving two offsets inward, with a quick path for ASCII at both ends. The result points
// into `text` and must not outlive its bytes.
std::string_view trim_white_space_view(std::string_view text) {
  const auto ascii_white = [](unsigned char b) { return b == ' ' || (b >= 0x09 && b <= 0x0D); };
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto b = static_cast<unsigned char>(text[begin]);
    if (b < 0x80) {
      if (!ascii_white(b)) break;
      ++begin;
      continue;
    }
    std::size_t next = begin;
    if (!is_white_space(next_code_point(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const auto b = static_cast<unsigned char>(text[end - 1]);
    if (b < 0x80) {
      if (!ascii_white(b)) break;
      --end;
      continue;
    }
    // `end - 1` is the last byte of a character, so step back to its first byte before decoding.
    // For U+3000 (E3 80 80) that moves back two more bytes.
    const std::size_t start = floor_char_boundary(text, end - 1);
    std::size_t probe = start;
    const char32_t c = next_code_point(text, probe);
    // A broken tail (probe != end) is no white space.
    if (probe != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string trim_white_space(std::string_view text) {
  return std::string(trim_white_space_view(text));
}

namespace {

// Maps the whole text with ICU, in pieces cut at character boundaries (ICU lengths are
// 32-bit).
std::string map_case(std::string_view text, CaseFn fn) {
  const std::string valid = to_valid_utf8(text);
  std::string out;
  out.reserve(valid.size());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
  if (U_FAILURE(status) || !map) return valid;
  // At 2^28 bytes, map_piece's first buffer of one and a half times the piece plus 16 still fits a
  // 32-bit length. Characters are at most four bytes, so moving the cut back to a boundary never
  // leaves an empty piece.
  constexpr std::size_t kPiece = std::size_t{1} << 28;
  std::string_view rest = valid;
  while (!rest.empty()) {
    std::size_t cut = rest.size();
    if (cut > kPiece) cut = floor_char_boundary(rest, kPiece);
    // A piece that ICU cannot map is kept as it is, so no text is lost and the other pieces are
    // still mapped.
    if (!map_piece(map.get(), fn, rest.substr(0, cut), out)) out.append(rest.substr(0, cut));
    rest.remove_prefix(cut);
  }
  return out;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string to_lower_full(std::string_view text) {
  if (is_ascii(text)) {  // the common case, and ICU maps ASCII no differently
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  // ICU sees the surrounding text here, so a capital sigma at the end of a word gets its final
  // form. The length may change: U+0130 becomes "i" followed by U+0307.
  return map_case(text, ucasemap_utf8ToLower);
}

std::string to_upper_full(std::string_view text) {
  return map_case(text, ucasemap_utf8ToUpper);
}

void append_lower_char(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    return;
  }
  std::string one;
  append_code_point(one, c);
  out.append(to_lower_full(one));
}

// Counts the bytes that start characters and cuts at the start of character n + 1, so the last
// kept character is whole. With n = 2, the bytes 61 C3 A9 20 are cut before 20. A text of `n`
// characters or fewer comes back unchanged.
std::string_view first_chars(std::string_view text, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(static_cast<unsigned char>(text[i]))) continue;
    if (seen == n) return text.substr(0, i);
    ++seen;
  }
  return text;
}

// Assumes valid UTF-8: a stray continuation byte adds nothing here, although next_code_point would
// give U+FFFD for it.
std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (const char ch : text) n += is_continuation(static_cast<unsigned char>(ch)) ? 0 : 1;
  return n;
}

// Walks left over continuation bytes: in C3 A9, byte 1 moves to 0, where ceil_char_boundary moves
// it to 2. An index past the end becomes the size in both.
std::size_t floor_char_boundary(std::string_view text, std::size_t i) {
  if (i >= text.size()) return text.size();
  while (i > 0 && is_continuation(static_cast<unsigned char>(text[i]))) --i;
  return i;
}

std::size_t ceil_char_boundary(std::string_view text, std::size_t i) {
  if (i >= text.size()) return text.size();
  while (i < text.size() && is_continuation(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

}  // namespace rh::scrape
