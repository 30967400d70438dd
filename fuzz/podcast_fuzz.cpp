// Podcast feeds, show pages and the directory's answers.
#include "common/json.h"
#include "fuzz/fuzz_input.h"
#include "scrape/podcast/directory.h"
#include "scrape/podcast/feed.h"
#include "scrape/podcast/show_page.h"
#include "scrape/podcast/titles.h"

// Gives the raw input to the feed, show page and search term readers, and then, if it is also
// JSON, to the directory answer readers. Results are dropped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rh::fuzz::silence_stdout();
  const std::string_view text = rh::fuzz::as_text(data, size);
  (void)rh::scrape::parse_podcast_feed(text, std::nullopt, "https://show.example/");
  (void)rh::scrape::show_title_from_page(text);
  (void)rh::scrape::show_author_from_page(text);
  (void)rh::scrape::podcast_search_terms(text, "author");
  // The directory readers take a parsed Json, so text that does not parse skips them.
  if (auto answer = rh::parse_json(text)) {
    (void)rh::scrape::examine_directory_answer(*answer, "Title", "author");
    (void)rh::scrape::episode_answer_feed(*answer, "Title");
  }
  return 0;
}
