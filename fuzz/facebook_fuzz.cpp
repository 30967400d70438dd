// Facebook's pages: the basic-HTML site's blocks, the full site's page data, and the
// addresses read out of both.
#include "fuzz/fuzz_input.h"
#include "scrape/facebook/basic_page.h"
#include "scrape/facebook/facebook.h"
#include "scrape/facebook/page_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rh::fuzz::silence_stdout();
  namespace fb = rh::scrape::facebook;
  static const rh::scrape::ScrapeSettings settings;
  const std::string_view text = rh::fuzz::as_text(data, size);
  (void)fb::parse_basic_page(text, "someone", settings);
  (void)fb::extract_facebook_posts(text, "someone", std::string("avatar.jpg"), settings);
  (void)fb::is_login_wall(text);
  (void)fb::script_redirect_target(text, settings);
  (void)fb::percent_decode_utf8(text);
  (void)fb::facebook_handle_variants(text);
  return 0;
}
