// Bluesky's feed and profile answers.
#include "fuzz/fuzz_input.h"
#include "scrape/bluesky/api_answers.h"
#include "scrape/bluesky/handles.h"

// Runs Bluesky's feed and avatar parsers and its handle helpers on the same raw input. Results are
// dropped, so a run shows crashes and hangs, not wrong answers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rh::fuzz::silence_stdout();
  static const rh::scrape::ScrapeSettings settings;
  const std::string_view text = rh::fuzz::as_text(data, size);
  (void)rh::scrape::parse_bluesky_feed(text, "alice.example.com", settings);
  (void)rh::scrape::parse_bluesky_avatar(text);
  (void)rh::scrape::is_bluesky_handle(rh::scrape::normalize_handle(text));
  return 0;
}
