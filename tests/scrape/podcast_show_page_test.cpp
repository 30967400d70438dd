// The show page's title and publisher.
#include "scrape/podcast/show_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "scrape/fixture_file.h"

namespace rh::scrape {
namespace {

using test::fixture;

// Feeds each page to both extractors, since the title and the author come from separate meta tags
// and either can fail alone. A missing or blank title is nullopt, a missing author an empty
// string.
TEST(Podcast, ShowPages) {
  struct {
    std::string page;
    std::optional<std::string> title;
    // The description's second "·" part, trimmed, and only after "podcast" in either case: "
    // podcast ·  Jane · " gives "Jane".
    std::string author;
  } cases[] = {
      {fixture("podcast/show.html"), "The Daily Show & Friends", "Jane Roe"},
      {R"(<meta property="og:title" content="  "><meta property="og:description" )"
       R"(content="Episode · Jane Roe · x">)",
       std::nullopt, ""},
      {R"(<meta property="og:description" content=" podcast ·  Jane · ">)", std::nullopt, "Jane"},
      {R"(<meta property="og:description" content="Podcast">)", std::nullopt, ""},
      {R"(<meta property="og:description" content="Podcast ·  ">)", std::nullopt, ""},
      {R"(<meta property="og:title">)", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show_title_from_page(c.page), c.title) << c.page;
    EXPECT_EQ(show_author_from_page(c.page), c.author) << c.page;
  }
}

}  // namespace
}  // namespace rh::scrape
