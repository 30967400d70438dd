// Pinterest's profile feed.
#include "fuzz/fuzz_input.h"
#include "scrape/pinterest/pinterest.h"

// Runs Pinterest's feed parser and the pin link, image and name helpers on the same raw input,
// dropping their results.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rh::fuzz::silence_stdout();
  const std::string_view text = rh::fuzz::as_text(data, size);
  (void)rh::scrape::parse_pinterest_feed(text, "some.user");
  (void)rh::scrape::pin_id_from_link(text);
  (void)rh::scrape::upgrade_pin_image(text);
  (void)rh::scrape::is_pinterest_name(text);
  return 0;
}
