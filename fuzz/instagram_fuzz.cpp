// Instagram's documents: the JSON the mobile interface and the hidden window answer, the
// profile page's markers and Open Graph tags, shortcodes, and the window's answer event.
// A document simdjson takes must read the same as when parsed whole into a Json.
#include <cstdlib>

#include "common/json.h"
#include "fuzz/fuzz_input.h"
#include "scrape/instagram/hidden_view.h"
#include "scrape/instagram/payload.h"
#include "scrape/instagram/post_time.h"
#include "scrape/instagram/profile_page.h"

namespace {

// The outcome without the clock's time of posts made at "now".
rh::Json steady(const rh::scrape::ScrapeOutcome& outcome) {
  rh::Json posts = rh::Json::array();
  for (rh::Json post : outcome.posts) {
    if (post.value("tsUnknown", false)) post.erase("publishedAt");
    posts.push_back(std::move(post));
  }
  return {{"status", static_cast<int>(outcome.status)}, {"posts", std::move(posts)}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rh::fuzz::silence_stdout();
  namespace ig = rh::scrape::instagram;
  const std::string_view text = rh::fuzz::as_text(data, size);
  const auto [first, rest] = rh::fuzz::split_at_nul(text);
  const std::string_view site = "https://www.instagram.com";
  if (const auto in_place = ig::parse_instagram_payload_in_place(text, first, site)) {
    if (steady(*in_place) != steady(ig::parse_instagram_payload_whole(text, first, site)))
      std::abort();
  } else {
    (void)ig::parse_instagram_payload_whole(text, first, site);
  }
  (void)ig::scan_profile_page(text, "someone", "https://www.instagram.com");
  (void)ig::open_graph_post(text, "someone", "https://www.instagram.com/someone/");
  (void)ig::raw_json_value_after(rest, first);
  (void)ig::decode_shortcode(first);
  (void)ig::instagram_post_time(std::nullopt, std::nullopt, first, 1700000000);
  if (auto json = rh::parse_json(text)) (void)ig::read_ig_result(*json, "someone", "token");
  return 0;
}
