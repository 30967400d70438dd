// YouTube's channel feed and channel pages (the embedded page data).
#include "fuzz/fuzz_input.h"
#include "scrape/youtube/channel_page.h"
#include "scrape/youtube/feed.h"
#include "scrape/youtube/page_data.h"
#include "scrape/youtube/relative_age.h"

// Runs the channel feed parser, the page data reader and the channel id, age and handle helpers on
// the same raw input, dropping the results. The other arguments are constants, so a saved input
// replays the same calls.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rh::fuzz::silence_stdout();
  static const rh::scrape::ScrapeSettings settings;
  const std::string_view text = rh::fuzz::as_text(data, size);
  (void)rh::scrape::parse_youtube_feed(text, "@chan", settings);
  (void)rh::scrape::initial_data_posts(text, "@chan", settings, 1700000000);
  (void)rh::scrape::find_channel_id(settings, text);
  (void)rh::scrape::relative_age_seconds(text);
  (void)rh::scrape::youtube_handle(text);
  return 0;
}
