// Unicode helpers: validation, code points, White_Space, letters, case mapping and cuts.
#include "scrape/text/unicode.h"

#include <gtest/gtest.h>

#include <string>

#include "common/utf8.h"

namespace rh::scrape {
namespace {

TEST(ToValidUtf8, Table) {
  // Long literals are split where a hex escape meets a following letter: "\xffb" would be read as
  // one escape, because hex escapes take every hex digit that follows. The NUL row passes a
  // length, since a string built from a bare "\0" would stop at the NUL and be empty.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"caf\u00e9 \U0001F600", "caf\u00e9 \U0001F600"},
      {"a\xff"
       "b",
       "a\uFFFD"
       "b"},
      {"\xc3", "\uFFFD"},                                // truncated
      {"\xc0\xaf", "\uFFFD\uFFFD"},                      // overlong
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xe2\x82"
       "x",
       "\uFFFDx"},  // maximal subpart is one U+FFFD
      {std::string("\0", 1), std::string("\0", 1)},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(to_valid_utf8(in), out);
    // The repaired text must itself pass the validator, which ties the two functions to one
    // definition of valid UTF-8.
    EXPECT_TRUE(is_valid_utf8(to_valid_utf8(in)));
  }
}

TEST(NextCodePoint, WalksAndReplaces) {
  const std::string text = "a\u00e9\u20ac\U0001F600\xff";
  std::size_t i = 0;
  EXPECT_EQ(next_code_point(text, i), U'a');
  EXPECT_EQ(i, 1u);
  EXPECT_EQ(next_code_point(text, i), U'\u00e9');
  EXPECT_EQ(next_code_point(text, i), U'\u20ac');
  EXPECT_EQ(next_code_point(text, i), U'\U0001F600');
  // The stray 0xff byte takes one step of one byte, so the index ends at 1 + 2 + 3 + 4 + 1 = 11,
  // the size of the text.
  EXPECT_EQ(next_code_point(text, i), U'\uFFFD');
  EXPECT_EQ(i, text.size());
  // At the end the result is 0, which a real NUL in the text would also decode to, so a loop
  // should test the index and not the returned value.
  EXPECT_EQ(next_code_point(text, i), 0u);
  // An index beyond the text is pulled back to its size, here from 100 to 11.
  std::size_t past = 100;
  EXPECT_EQ(next_code_point(text, past), 0u);
  EXPECT_EQ(past, text.size());
}

// A surrogate (0xD800) and the first value past the Unicode range (0x110000) each become U+FFFD,
// while 0x10FFFF, the last valid code point, is encoded as it stands.
TEST(AppendCodePoint, ReplacesNonScalars) {
  std::string out;
  append_code_point(out, 0x41);
  append_code_point(out, 0xD800);
  append_code_point(out, 0x110000);
  append_code_point(out, 0x10FFFF);
  EXPECT_EQ(out, "A\uFFFD\uFFFD\U0010FFFF");
}

TEST(IsWhiteSpace, UnicodeWhiteSpaceProperty) {
  for (char32_t c : std::initializer_list<char32_t>{0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0,
                                                    0x1680, 0x2000, 0x2005, 0x200A, 0x2028, 0x2029,
                                                    0x202F, 0x205F, 0x3000}) {
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  }
  // Near misses: the separator control 0x1C, the zero-width U+200B and U+FEFF, and U+180E, which
  // lost the property in later Unicode versions. The last two values lie outside Unicode and must
  // simply give false.
  for (char32_t c : std::initializer_list<char32_t>{0x00, 0x08, 0x1C, 0x41, 0x200B, 0xFEFF, 0x180E,
                                                    0x110000, 0xFFFFFFFF}) {
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(IsAlphanumeric, LettersAndNumbers) {
  // Numbers go beyond decimal digits: U+0663 is an Arabic digit, U+2167 a Roman numeral and U+00BD
  // a fraction.
  for (char32_t c :
       std::initializer_list<char32_t>{U'a', U'Z', U'0', U'9', U'\u00e9', U'\u0416', U'\u4e2d',
                                       U'\u0663', U'\u2167', U'\u00bd', U'\u0101'}) {
    EXPECT_TRUE(is_alphanumeric(c)) << std::hex << static_cast<unsigned>(c);
  }
  // The underscore does not count, unlike in the \w class of regular expressions.
  for (char32_t c :
       std::initializer_list<char32_t>{U' ', U'_', U'-', U'!', U'\u00a0', U'\u2014', U'\U0001F600',
                                       char32_t{0}, char32_t{0x110000}}) {
    EXPECT_FALSE(is_alphanumeric(c)) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(TrimWhiteSpace, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"  a b  ", "a b"},
      {"\u00a0\u3000x\u2028\n", "x"},
      {"\t\r\n", ""},
      {"", ""},
      {"x\xff", "x\xff"},                  // a broken tail is kept as it is
      {"\u200bx\u200b", "\u200bx\u200b"},  // zero-width space is no White_Space
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trim_white_space(in), out) << in;
}

TEST(ToLowerFull, Table) {
  // Lowercasing can change the byte length: U+0130 grows from two bytes to three, so the output
  // can't be sized from the input. The last sigma becomes U+03C2 and not U+03C3 because it ends a
  // word, so the mapping depends on neighbouring letters. Invalid bytes are replaced here, whereas
  // trim_white_space keeps them.
  const std::pair<std::string, std::string> cases[] = {
      {"Hello WORLD", "hello world"},
      {"\u00c9T\u00c9", "\u00e9t\u00e9"},
      {"\u0130", "i\u0307"},                                     // full mapping: I with dot above
      {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},  // final sigma
      {"\u0416\u0418\u0412", "\u0436\u0438\u0432"},
      {"\U00010400", "\U00010428"},  // Deseret, outside the BMP
      {"a\xff"
       "B",
       "a\uFFFD"
       "b"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(to_lower_full(in), out) << in;
  // A multi-megabyte input must come back whole, with no cut at some internal size.
  const std::string big(3000000, 'A');
  EXPECT_EQ(to_lower_full(big), std::string(3000000, 'a'));
}

TEST(CharacterCuts, CountCodePoints) {
  const std::string text = "a\u00e9\u20ac\U0001F600z";  // 5 characters, 11 bytes
  EXPECT_EQ(char_count(text), 5u);
  EXPECT_EQ(first_chars(text, 0), "");
  EXPECT_EQ(first_chars(text, 2), "a\u00e9");
  EXPECT_EQ(first_chars(text, 4), "a\u00e9\u20ac\U0001F600");
  EXPECT_EQ(first_chars(text, 5), text);
  EXPECT_EQ(first_chars(text, 99), text);
  EXPECT_EQ(char_count(""), 0u);
}

TEST(CharacterCuts, Boundaries) {
  const std::string text = "a\u00e9\u20ac";  // bytes: a | c3 a9 | e2 82 ac
  // Entry i is the expected result for byte offset i. Offset 4 falls inside the three-byte euro
  // sign, so it goes down to 3 or up to 6; offset 7 is past the end, and both directions clamp to
  // 6.
  const std::size_t floors[] = {0, 1, 1, 3, 3, 3, 6, 6};
  const std::size_t ceils[] = {0, 1, 3, 3, 6, 6, 6, 6};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(floor_char_boundary(text, i), floors[i]) << i;
    EXPECT_EQ(ceil_char_boundary(text, i), ceils[i]) << i;
  }
  EXPECT_EQ(floor_char_boundary("", 5), 0u);
  EXPECT_EQ(ceil_char_boundary("", 5), 0u);
}

}  // namespace
}  // namespace rh::scrape
