/*
 * Runs one table of inputs through the percent, path segment and form encoders, so that each row
 * shows where their escaping rules differ.
 */
#include "scrape/client/url_encode.h"

#include <gtest/gtest.h>

namespace rh::scrape {
namespace {

TEST(UrlEncode, Encoders) {
  // Form encoding differs in three places: a space becomes +, * stays and ~ is escaped. Path
  // encoding escapes dots only when the whole segment is "." or "..", so "a..b" is unchanged.
  struct {
    std::string text;
    std::string query_value, path_segment, path_segment_keeping_at, form;
  } cases[] = {
      {"alice.example_com-~", "alice.example_com-~", "alice.example_com-~", "alice.example_com-~",
       "alice.example_com-%7E"},
      {"did:plc:x", "did%3Aplc%3Ax", "did%3Aplc%3Ax", "did%3Aplc%3Ax", "did%3Aplc%3Ax"},
      {"a b&c/é", "a%20b%26c%2F%C3%A9", "a%20b%26c%2F%C3%A9", "a%20b%26c%2F%C3%A9",
       "a+b%26c%2F%C3%A9"},
      {"@name", "%40name", "%40name", "@name", "%40name"},
      {"..", "..", "%2E%2E", "%2E%2E", ".."},
      {".", ".", "%2E", "%2E", "."},
      {"a..b", "a..b", "a..b", "a..b", "a..b"},
      {"?#%+*", "%3F%23%25%2B%2A", "%3F%23%25%2B%2A", "%3F%23%25%2B%2A", "%3F%23%25%2B*"},
      {"", "", "", "", ""},
      {std::string("a\0b", 3), "a%00b", "a%00b", "a%00b", "a%00b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_encode(c.text), c.query_value) << c.text;
    EXPECT_EQ(encode_path_segment(c.text), c.path_segment) << c.text;
    // The second argument names characters to leave unescaped, so "@name" keeps its @ instead of
    // becoming %40name.
    EXPECT_EQ(encode_path_segment(c.text, "@"), c.path_segment_keeping_at) << c.text;
    EXPECT_EQ(form_encode(c.text), c.form) << c.text;
  }
}

}  // namespace
}  // namespace rh::scrape
