// Link-preview metadata of a page, the link found in a post's text, and the skip rule.
#include "fuzz/fuzz_input.h"
#include "og_metadata/link_preview.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rh::fuzz::silence_stdout();
  static const rh::scrape::ScrapeSettings settings;
  const std::string_view text = rh::fuzz::as_text(data, size);
  (void)rh::og::read_link_preview(text);
  (void)rh::og::parse_og_meta(text, "og:title");
  (void)rh::og::find_body_link(text);
  (void)rh::og::stripped_length(text);
  (void)rh::og::should_skip_preview_url(text, settings);
  return 0;
}
