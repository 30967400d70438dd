// Show titles in their normal form and as words.
#include "scrape/podcast/titles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rh::scrape {
namespace {

// Both functions lower the case, beyond ASCII too, and drop punctuation, but normalize_title joins
// what is left while title_words splits it: "The Daily Show!" gives "thedailyshow" and three
// words. Signs alone give an empty string and no words.
TEST(Podcast, NormalFormsAndWords) {
  struct {
    std::string text, normal;
    std::vector<std::string> words;
  } cases[] = {
      {"The Daily Show!", "thedailyshow", {"the", "daily", "show"}},
      {"Ďalší PODCAST – č. 2", "ďalšípodcastč2", {"ďalší", "podcast", "č", "2"}},
      {"ＡＢＣ＿x", "ａｂｃx", {"ａｂｃ", "x"}},
      {"\u00b2\u2167 Ⅷ", "\u00b2\u2177\u2177", {"\u00b2\u2177", "\u2177"}},
      {"  &  ", "", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_title(c.text), c.normal) << c.text;
    EXPECT_EQ(title_words(c.text), c.words) << c.text;
  }
}

}  // namespace
}  // namespace rh::scrape
