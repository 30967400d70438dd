// Bluesky's handle and record-key rules, and profile names made into handles.
#include "scrape/bluesky/handles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rh::scrape {
namespace {

// Normalizing trims spaces, strips every leading @ and lowercases. The check itself accepts DIDs
// as well as handles, and its length limit is inclusive: 253 characters pass, 254 fail.
TEST(Bluesky, NormalizeAndHandleRules) {
  EXPECT_EQ(normalize_handle("  @Alice.Example.COM  "), "alice.example.com");
  EXPECT_EQ(normalize_handle("@@bob"), "bob");
  struct {
    std::string handle;
    bool ok;
  } cases[] = {
      {"alice.example.com", true},
      {"did:plc:abc123", true},
      {"a_b-c", true},
      {"", false},
      {"a b", false},
      {"a/b", false},
      {"a+b", false},
      {std::string(253, 'a'), true},
      {std::string(254, 'a'), false},
      {"é.example", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_bluesky_handle(c.handle), c.ok) << c.handle;
}

// Dots are fine inside a key, but a key that is just "." or ".." is refused.
TEST(Bluesky, RecordKeyRules) {
  for (std::string key : {"3kabc", "self", "a.b-c_d:e~f"}) EXPECT_TRUE(is_bluesky_record_key(key));
  // The vector type is spelled out because literals mixed with a std::string cannot form a braced
  // list on their own.
  for (std::string key :
       std::vector<std::string>{"", ".", "..", "a/b", "a?b", "a b", std::string(513, 'k')})
    EXPECT_FALSE(is_bluesky_record_key(key)) << key;
}

}  // namespace
}  // namespace rh::scrape
