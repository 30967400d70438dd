// JSON on the command interface: parsing untrusted text, writing text that is always valid
// UTF-8, key order, and the value descriptions used by argument errors.
#include <gtest/gtest.h>

#include <string>

#include "common/json.h"
#include "common/utf8.h"

namespace rh {
namespace {

// Repeats `open` depth times, then `inner`, then `close` depth times: nested(2, "[", "1", "]")
// gives "[[1]]". An empty `close` leaves the text unterminated, which the hostile cases use.
std::string nested(std::size_t depth, std::string_view open, std::string_view inner,
                   std::string_view close) {
  std::string out;
  out.reserve(depth * (open.size() + close.size()) + inner.size());
  for (std::size_t i = 0; i < depth; ++i) out += open;
  out += inner;
  for (std::size_t i = 0; i < depth; ++i) out += close;
  return out;
}

// Builds the value that matches nested(depth, "[", "", "]"). The innermost empty array is already
// level one, so the loop starts at 1 and depth 3 wraps twice, giving [[[]]]. Depth 0 gives the
// same result as depth 1.
Json nested_arrays(std::size_t depth) {
  Json value = Json::array();
  // Json::array is spelled out because braces around a single value can be taken as a copy of it,
  // which would add no level.
  for (std::size_t i = 1; i < depth; ++i) value = Json::array({std::move(value)});
  return value;
}

// ---- Input that must be refused --------------------------------------------------------

struct Refused {
  // Also used as the test's name, so it may hold only letters and digits and must be unique within
  // its instantiation.
  const char* name;
  std::string text;
};

// GoogleTest finds this by overload and prints the short name; otherwise a failure could dump the
// raw text, up to hundreds of thousands of characters.
void PrintTo(const Refused& c, std::ostream* os) {
  *os << c.name;
}

class ParseRefuses : public ::testing::TestWithParam<Refused> {};

// Refusal means an empty optional; an exception escaping from parse_json would fail the test as
// well.
TEST_P(ParseRefuses, ReturnsNothing) {
  std::optional<Json> got = parse_json(GetParam().text);
  EXPECT_FALSE(got.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, ParseRefuses,
    ::testing::Values(Refused{"Empty", ""}, Refused{"Blank", "  \n"}, Refused{"OpenObject", "{"},
                      Refused{"OpenArray", "[1,2"}, Refused{"MissingValue", R"({"a":)"},
                      Refused{"OpenString", R"("abc)"}, Refused{"CutLiteral", "tru"},
                      Refused{"CutNull", "nul"}, Refused{"CutEscape", R"("\u12)"},
                      Refused{"CutExponent", "1e"}, Refused{"TrailingComma", "[1,]"},
                      Refused{"MissingColon", R"({"a" 1})"}, Refused{"TwoValues", "1 2"},
                      Refused{"TrailingGarbage", "{}x"}, Refused{"SingleQuotes", "['a']"},
                      Refused{"Comment", "// c\n1"}, Refused{"NaN", "NaN"},
                      Refused{"Infinity", "[Infinity]"}, Refused{"RawNewlineInString", "\"a\nb\""},
                      Refused{"UnquotedKey", "{a:1}"}),
    [](const auto& info) { return std::string(info.param.name); });

// The StrayByte literal is split because a hex escape takes in every hex digit that follows, and
// the b would become part of it. Among the others, C0 80 spells U+0000 in two bytes instead of
// one, ED A0 80 encodes the surrogate U+D800, and F4 90 80 80 would be U+110000, just past the
// last code point U+10FFFF. An escaped surrogate without its partner has no UTF-8 form either.
INSTANTIATE_TEST_SUITE_P(
    InvalidUtf8InStrings, ParseRefuses,
    ::testing::Values(Refused{"StrayByte",
                              "\"a\xff"
                              "b\""},
                      Refused{"LoneContinuation", "\"\x80\""}, Refused{"CutTwoByte", "\"\xc3\""},
                      Refused{"CutThreeByte", "\"a\xe2\x82\""}, Refused{"Overlong", "\"\xc0\x80\""},
                      Refused{"EncodedSurrogate", "\"\xed\xa0\x80\""},
                      Refused{"AboveMaxCodePoint", "\"\xf4\x90\x80\x80\""},
                      Refused{"InObjectKey", "{\"\xfe\":1}"},
                      Refused{"InNestedString", "[1,{\"a\":[\"ok\",\"\xc3(\"]}]"},
                      Refused{"EscapedLoneHighSurrogate", R"("\ud800")"},
                      Refused{"EscapedLoneLowSurrogate", R"("\udc00x")"}),
    [](const auto& info) { return std::string(info.param.name); });

// Hostile nesting is refused while reading: no crash, no deep recursion (the sanitizer
// build would report a stack overflow).
INSTANTIATE_TEST_SUITE_P(
    DeepNesting, ParseRefuses,
    ::testing::Values(Refused{"ClosedArrays", nested(100000, "[", "", "]")},
                      Refused{"OpenArrays", std::string(100000, '[')},
                      Refused{"ClosedObjects", nested(100000, R"({"a":)", "1", "}")},
                      Refused{"MixedOpen", nested(50000, R"([{"k":)", "", "")},
                      Refused{"OneAboveDefaultLimit", nested(513, "[", "", "]")}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Input that must be read -----------------------------------------------------------

struct Accepted {
  const char* name;
  std::string text;
  Json value;
};

// Keeps the 512-level case from being printed in full.
void PrintTo(const Accepted& c, std::ostream* os) {
  *os << c.name;
}

class ParseAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(ParseAccepts, ReturnsTheValue) {
  std::optional<Json> got = parse_json(GetParam().text);
  // Must stop the test here, since the next line dereferences the optional.
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, GetParam().value);
}

// The pair D83D DE00 combines to 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600, whose UTF-8 bytes are
// F0 9F 98 80. The NUL case passes a length of 3 because a plain literal would end at the zero
// byte. The 512-level case is the accepted side of the default limit; 513 levels are refused
// above.
INSTANTIATE_TEST_SUITE_P(
    Valid, ParseAccepts,
    ::testing::Values(Accepted{"Null", "null", Json()},  // a present null, not "nothing"
                      Accepted{"SpacedDocument", " {\"a\" : [1, -2.5, true, null]} \n",
                               Json{{"a", Json::array({1, -2.5, true, nullptr})}}},
                      Accepted{"MultiByteUtf8", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"",
                               Json("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80")},
                      Accepted{"EscapedPair", R"("\ud83d\ude00")", Json("\xf0\x9f\x98\x80")},
                      Accepted{"EscapedNul", R"("a\u0000b")", Json(std::string("a\0b", 3))},
                      Accepted{"AtDefaultLimit", nested(512, "[", "", "]"), nested_arrays(512)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseJsonDepth, CountsArraysAndObjectsAgainstTheGivenLimit) {
  struct Case {
    const char* text;
    // The deepest level allowed, with the outermost array or object counting as 1 and a bare
    // scalar as 0.
    std::size_t max_depth;
    bool accepted;
  } cases[] = {
      {"1", 0, true},
      {"[]", 0, false},
      {"[]", 1, true},
      {"[[1]]", 2, true},
      {"[[[1]]]", 2, false},
      {R"([{"a":[1]}])", 3, true},
      {R"([{"a":[1]}])", 2, false},
      {R"([[],[],[[]]])", 3, true},
      {R"([[],[],[[[]]]])", 3, false},
  };
  // Depth is what is open at once, not a total: [[],[],[[]]] holds five arrays but passes with
  // limit 3, so closing an array must give its level back. In [{"a":[1]}] the array, the object
  // and the inner array make 3.
  for (const Case& c : cases)
    EXPECT_EQ(parse_json(c.text, c.max_depth).has_value(), c.accepted)
        << c.text << " with limit " << c.max_depth;
}

// ---- Writing ---------------------------------------------------------------------------

struct Written {
  const char* name;
  Json value;
  std::string text;
};

void PrintTo(const Written& c, std::ostream* os) {
  *os << c.name;
}

class JsonText : public ::testing::TestWithParam<Written> {};

TEST_P(JsonText, IsCompactValidUtf8) {
  std::string out;
  // The JSON library's default dump throws on invalid UTF-8, so a writer that merely forwarded to
  // it would fail here.
  ASSERT_NO_THROW(out = to_json_text(GetParam().value));
  EXPECT_EQ(out, GetParam().text);
  EXPECT_TRUE(is_valid_utf8(out));
  // The reader refuses invalid UTF-8 and malformed text, so this shows that what is written can be
  // read back.
  EXPECT_TRUE(parse_json(out).has_value()) << out;
}

const std::string kReplacement = "\xef\xbf\xbd";  // U+FFFD

// Each bad byte here turns into one U+FFFD while its neighbours stay, in keys as well as in
// values. A lead byte cut off at the end of the string is replaced too, not dropped.
INSTANTIATE_TEST_SUITE_P(
    InvalidUtf8BecomesReplacement, JsonText,
    ::testing::Values(
        Written{"StrayByte",
                Json("a\xff"
                     "b"),
                "\"a" + kReplacement + "b\""},
        Written{"CutAtEnd", Json("a\xc3"), "\"a" + kReplacement + "\""},
        Written{"InKey", Json{{"k\xfe", 1}}, "{\"k" + kReplacement + "\":1}"},
        Written{"Nested", Json{{"a", Json::array({"\x80"})}}, "{\"a\":[\"" + kReplacement + "\"]}"},
        Written{"ValidKept", Json("\xc3\xa9\xf0\x9f\x98\x80"), "\"\xc3\xa9\xf0\x9f\x98\x80\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Order follows byte values, not the alphabet: C (0x43) comes before a (0x61), and a key starting
// with 0xC3 comes last. It holds at every level shown, including objects inside arrays, and the
// order in the parsed input is not kept.
INSTANTIATE_TEST_SUITE_P(
    KeysSortedByBytes, JsonText,
    ::testing::Values(Written{"TopLevel", Json{{"b", 1}, {"a", 2}, {"C", 3}, {"\xc3\xa9", 4}},
                              "{\"C\":3,\"a\":2,\"b\":1,\"\xc3\xa9\":4}"},
                      Written{"Nested",
                              Json{{"z", Json{{"y", 1}, {"x", 2}}},
                                   {"m", Json::array({Json{{"q", 1}, {"p", 2}}})}},
                              R"({"m":[{"p":2,"q":1}],"z":{"x":2,"y":1}})"},
                      Written{
                          "ParsedOutOfOrder",
                          *parse_json(R"({"documentY":1,"height":2,"Zeta":0,"a":{"c":1,"b":2}})"),
                          R"({"Zeta":0,"a":{"b":2,"c":1},"documentY":1,"height":2})"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Value descriptions ----------------------------------------------------------------

TEST(DescribeJsonValue, NamesKindAndShortValue) {
  // Scalars are described with their value, arrays and objects by kind alone, so their contents
  // never reach the message. Strings are quoted and escaped as in JSON, and the largest unsigned
  // 64-bit integer must not turn negative or into floating point.
  struct Case {
    Json value;
    const char* text;
  } cases[] = {
      {Json(), "null"},
      {Json(true), "boolean `true`"},
      {Json(false), "boolean `false`"},
      {Json(-5), "integer `-5`"},
      {Json(18446744073709551615ull), "integer `18446744073709551615`"},
      {Json(1.5), "floating point `1.5`"},
      {Json("a\"b"), R"(string "a\"b")"},
      {Json::array({1}), "sequence"},
      {Json::object(), "map"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_json_value(c.value), c.text);
}

}  // namespace
}  // namespace rh
