// Google News's feed and the source hosts of its items.
#include "fuzz/fuzz_input.h"
#include "scrape/google_news/google_news.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rh::fuzz::silence_stdout();
  static const rh::scrape::ScrapeSettings settings;
  const std::string_view text = rh::fuzz::as_text(data, size);
  (void)rh::scrape::parse_google_news_feed(text, "SK", settings);
  (void)rh::scrape::source_host(text);
  (void)rh::scrape::news_locale(text);
  return 0;
}
