// The directory search's terms and addresses, and what its answers offer for a show.
#include "scrape/podcast/directory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "scrape/podcast/titles.h"
#include "scrape/podcast_directory_result.h"

namespace rh::scrape {
namespace {

// Terms go from narrow to broad: title with author, title alone, the title in lower case without
// punctuation, and its first six words. A term that is empty or already in the list is left out.
// So "simple" gives one term, and "!!!" gives only itself because nothing remains of it without
// punctuation.
TEST(Podcast, SearchTerms) {
  using Terms = std::vector<std::string>;
  struct {
    std::string title, author;
    Terms terms;
  } cases[] = {
      {"The Daily: News & Views!",
       "Jane Roe",
       {"The Daily: News & Views! Jane Roe", "The Daily: News & Views!", "the daily news views"}},
      {"simple", "", {"simple"}},
      {"One Two Three Four Five Six Seven",
       "",
       {"One Two Three Four Five Six Seven", "one two three four five six seven",
        "one two three four five six"}},
      {"one two three four five six seven",
       "",
       {"one two three four five six seven", "one two three four five six"}},
      {"!!!", "", {"!!!"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(podcast_search_terms(c.title, c.author), c.terms) << c.title;
  ScrapeSettings s;
  // The term is form-encoded: spaces become "+", "&" becomes %26 and é becomes its two UTF-8
  // bytes. An empty country leaves the parameter out, as the next check shows.
  EXPECT_EQ(
      podcast_search_url(s, "podcast", "Café & co", "SK"),
      "https://itunes.apple.com/search?media=podcast&entity=podcast&limit=10&term=Caf%C3%A9+%26+"
      "co&country=SK");
  EXPECT_EQ(podcast_search_url(s, "podcastEpisode", "x", ""),
            "https://itunes.apple.com/search?media=podcast&entity=podcastEpisode&limit=10&term=x");
}

// Names are compared without case and punctuation. An equal name is exact if the wanted author is
// empty or if one of author and artist contains the other. Failing that, a result can be a
// candidate: first by one name containing the other, whatever the artist, and then by shared
// words, where 7 of the title's 10 are enough and 6 are not.
TEST(Podcast, DirectoryAnswers) {
  const std::string ten = "one two three four five six seven eight nine ten";
  struct {
    std::string label, title, author;
    Json results;
    // At most one of the two is set in these cases. A result with an equal name but a differing
    // author does not become a candidate either: in "exact refused, then loose" the first two are
    // dropped and the third is offered. In "loose before words" the containing name wins although
    // the word match comes earlier in the list.
    std::optional<std::string> exact, candidate;
  } cases[] = {
      {"exact, author contained", "The Daily", "Jane Roe",
       Json::array({result("The Daily!", "Jane Roe Media", "https://f/1")}), "https://f/1",
       std::nullopt},
      {"exact, artist inside the author", "The Daily", "Jane Roe & Co",
       Json::array({result("the daily", "Jane Roe", "https://f/1")}), "https://f/1", std::nullopt},
      {"exact, no author", "The Daily", "", Json::array({result("The Daily", "", "https://f/1")}),
       "https://f/1", std::nullopt},
      {"exact refused, then loose", "The Daily", "Jane Roe",
       Json::array({result("The Daily", "Someone Else", "https://f/1"),
                    result("The Daily", "", "https://f/2"),
                    result("The Daily Extra", "Someone", "https://f/3")}),
       std::nullopt, "https://f/3"},
      {"loose whatever the artist", "The Daily Show", "Jane Roe",
       Json::array({result("The Daily", "Nobody", "https://f/1")}), std::nullopt, "https://f/1"},
      {"seven of ten words", ten, "",
       Json::array({result("one two three four five six seven other", "", "https://f/w")}),
       std::nullopt, "https://f/w"},
      {"six of ten words", ten, "",
       Json::array({result("one two three four five six other", "", "https://f/w")}), std::nullopt,
       std::nullopt},
      {"loose before words", ten, "",
       Json::array(
           {result("one two three four five six seven x", "", "https://f/w"),
            result("one two three four five six seven eight nine ten eleven", "", "https://f/l")}),
       std::nullopt, "https://f/l"},
      {"unusable feeds", "The Daily", "",
       Json::array({result("The Daily", "", "ftp://f/1"), result("The Daily", "", "htt"),
                    Json{{"collectionName", "The Daily"}, {"feedUrl", 5}}, Json("The Daily")}),
       std::nullopt, std::nullopt},
      {"track name when no collection name", "The Daily", "",
       Json::array({Json{{"trackName", "The Daily"}, {"feedUrl", "https://f/t"}}}), "https://f/t",
       std::nullopt},
      {"collection name not a text", "The Daily", "",
       Json::array(
           {Json{{"collectionName", 1}, {"trackName", "The Daily"}, {"feedUrl", "https://f/t"}}}),
       std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Captured for every case so that the refusals do not clutter the output; the text is checked
    // for one case only.
    testing::internal::CaptureStderr();
    DirectoryVerdict v = examine_directory_answer(Json{{"results", c.results}}, c.title, c.author);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(v.exact, c.exact) << c.label;
    EXPECT_EQ(v.candidate, c.candidate) << c.label;
    if (c.label == "exact refused, then loose") {
      // Both refusals are logged in order, with the names as they were compared: without case and
      // spaces, "Jane Roe" is 'janeroe'. An empty artist also counts as differing when an author
      // is wanted.
      EXPECT_EQ(err,
                "[RH SPO] name match but author differs: want 'janeroe' got 'someoneelse' "
                "(https://f/1)\n[RH SPO] name match but author differs: want 'janeroe' got '' "
                "(https://f/2)\n");
    }
  }
  // Results that are not a list are treated like an empty answer.
  EXPECT_EQ(examine_directory_answer(Json{{"results", 5}}, "x", "").candidate, std::nullopt);

  // An episode search is matched on trackName. "The  Daily!" equals "The Daily" once the extra
  // space and the punctuation are gone, so the second entry's feed is taken and the first is
  // passed over.
  Json episodes{{"results",
                 {Json{{"trackName", "Other"}, {"feedUrl", "https://f/o"}},
                  Json{{"trackName", "The  Daily!"}, {"feedUrl", "https://f/e"}}}}};
  EXPECT_EQ(episode_answer_feed(episodes, "The Daily"), "https://f/e");
  EXPECT_EQ(episode_answer_feed(episodes, "Nothing"), std::nullopt);
}

}  // namespace
}  // namespace rh::scrape
