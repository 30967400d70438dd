// The scrapers' substring search against the standard library's, on texts built to hold
// many near misses (few distinct bytes), at every window edge. Haystacks live in heap
// blocks of their exact size, so a wide load past the end is caught by the sanitizer.
#include "scrape/text/search.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace rh::scrape {
namespace {

constexpr std::size_t kNpos = std::string_view::npos;

// The reference: the first (or last) occurrence starting at or after `from` and ending at or
// before `to`.
std::size_t reference_find(std::string_view hay, std::string_view needle, std::size_t from,
                           std::size_t to) {
  to = std::min(to, hay.size());
  if (from > to) return kNpos;
  return std::string_view(hay.data(), to).find(needle, from);
}

std::size_t reference_rfind(std::string_view hay, std::string_view needle, std::size_t from,
                            std::size_t to) {
  to = std::min(to, hay.size());
  if (from > to || to - from < needle.size()) return kNpos;
  const std::size_t at = hay.substr(from, to - from).rfind(needle);
  return at == kNpos ? kNpos : from + at;
}

TEST(Search, AgreesWithTheStandardSearch) {
  std::mt19937 random(20261217);
  const std::string alphabets[] = {"ab", "<div cla>", "\"e:{}t\\x", "aé\xff"};
  for (int round = 0; round < 4000; ++round) {
    const std::string& letters = alphabets[round % 4];
    const auto pick = [&](std::size_t n) {
      std::string s;
      for (std::size_t i = 0; i < n; ++i) s += letters[random() % letters.size()];
      return s;
    };
    const std::size_t size = random() % 160;
    auto block = std::make_unique<char[]>(size == 0 ? 1 : size);
    const std::string text = pick(size);
    std::copy(text.begin(), text.end(), block.get());
    const std::string_view hay(block.get(), size);
    // A needle taken from the text (so it is found) or made up (so it is mostly missed).
    std::string needle;
    if (size > 0 && random() % 2 == 0) {
      const std::size_t at = random() % size;
      needle = text.substr(at, random() % 40);
    } else {
      needle = pick(random() % 12);
    }
    const Needle prepared(needle);
    const std::size_t from = random() % (size + 3);
    const std::size_t to = random() % 4 == 0 ? kNpos : random() % (size + 3);
    ASSERT_EQ(prepared.find_in(hay, from, to), reference_find(hay, needle, from, to))
        << "needle '" << needle << "' in '" << text << "' from " << from << " to " << to;
    ASSERT_EQ(find_bytes(hay, needle, from), reference_find(hay, needle, from, kNpos));
    ASSERT_EQ(prepared.rfind_in(hay, from, to), reference_rfind(hay, needle, from, to))
        << "needle '" << needle << "' in '" << text << "' from " << from << " to " << to;
    // Every occurrence, listed in batches of a few at a time, against one search per
    // occurrence.
    if (needle.empty()) continue;
    std::vector<std::size_t> listed;
    std::size_t batch[3];
    const std::size_t capacity = 1 + random() % 3;
    for (std::size_t at = from, count = capacity; count == capacity;) {
      count = prepared.find_many(hay, at, to, batch, capacity, at);
      listed.insert(listed.end(), batch, batch + count);
    }
    std::vector<std::size_t> expected;
    for (std::size_t at = reference_find(hay, needle, from, to); at != kNpos;
         at = reference_find(hay, needle, at + 1, to))
      expected.push_back(at);
    ASSERT_EQ(listed, expected) << "needle '" << needle << "' in '" << text << "' from " << from
                                << " to " << to << " by " << capacity;
  }
}

TEST(Search, EdgesOfTheWindow) {
  const std::string page = std::string(100, '.') + "<article" + std::string(37, '.');
  const Needle article("<article");
  struct {
    std::size_t from, to, found;
  } cases[] = {
      {0, kNpos, 100}, {100, kNpos, 100}, {101, kNpos, kNpos}, {0, 108, 100},
      {0, 107, kNpos}, {0, 0, kNpos},     {500, kNpos, kNpos}, {108, 100, kNpos},
  };
  for (const auto& c : cases)
    EXPECT_EQ(article.find_in(page, c.from, c.to), c.found) << c.from << " " << c.to;
  EXPECT_EQ(Needle("").find_in(page, 7), 7u);
  EXPECT_TRUE(contains_bytes(page, "."));
  EXPECT_FALSE(contains_bytes(page, "</article>"));
  // Look-alikes that share the needle's rarest bytes at their offsets are no match.
  EXPECT_EQ(find_bytes(std::string(40, ' ') + "<div class=\"a\"><article>", "<article"), 55u);
}

}  // namespace
}  // namespace rh::scrape
