// Instagram's documents: the JSON the mobile interface and the hidden window answer, the
// profile page's markers and Open Graph tags, shortcodes, and the window's answer event.
#include "common/json.h"
#include "fuzz/fuzz_input.h"
#include "scrape/instagram/hidden_view.h"
#include "scrape/instagram/payload.h"
#include "scrape/instagram/post_time.h"
#include "scrape/instagram/profile_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rh::fuzz::silence_stdout();
  namespace ig = rh::scrape::instagram;
  const std::string_view text = rh::fuzz::as_text(data, size);
  const auto [first, rest] = rh::fuzz::split_at_nul(text);
  (void)ig::parse_instagram_payload(text, first, "https://www.instagram.com");
  (void)ig::scan_profile_page(text, "someone", "https://www.instagram.com");
  (void)ig::open_graph_post(text, "someone", "https://www.instagram.com/someone/");
  (void)ig::raw_json_value_after(rest, first);
  (void)ig::decode_shortcode(first);
  (void)ig::instagram_post_time(std::nullopt, std::nullopt, first, 1700000000);
  if (auto json = rh::parse_json(text)) (void)ig::read_ig_result(*json, "someone", "token");
  return 0;
}
