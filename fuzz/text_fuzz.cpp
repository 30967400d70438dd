// The text, Unicode, RSS and address-encoding helpers on any bytes.
#include <cstdlib>

#include "common/utf8.h"
#include "fuzz/fuzz_input.h"
#include "scrape/client/url_encode.h"
#include "scrape/text/rss_items.h"
#include "scrape/text/text.h"
#include "scrape/text/unicode.h"

using namespace rh::scrape;

// Runs the text helpers on raw bytes, then checks some promises on a repaired copy: it must be
// valid UTF-8, and cutting or quoting it must keep it so. A broken promise aborts, which libFuzzer
// reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rh::fuzz::silence_stdout();
  const std::string_view text = rh::fuzz::as_text(data, size);
  // An input "title", NUL, "<title>x</title>" varies tag and body separately; without a NUL the
  // body is empty.
  const auto [tag, body] = rh::fuzz::split_at_nul(text);

  (void)decode_html_entities(text);
  (void)extract_tag_text(body, tag);
  (void)extract_tag_text(text, "title");
  (void)strip_cdata(text);
  (void)find_itunes_image(text);
  (void)feed_image_url(std::nullopt, text);
  (void)html_to_text(text);
  (void)parse_rfc2822_date(text);
  (void)find_meta_content(body, tag);
  (void)find_meta_content(text, "og:image");
  (void)unescape_json_string(text);
  for_each_rss_item(text, [](std::string_view item) { return !item.empty(); });

  const std::string valid = to_valid_utf8(text);
  if (!rh::is_valid_utf8(valid)) std::abort();
  // The loop has no step of its own: next_code_point must advance `i`, or the target hangs.
  for (std::size_t i = 0; i < valid.size();) (void)next_code_point(valid, i);
  (void)trim_white_space(valid);
  (void)to_lower_full(valid);
  // Derives the cut from the input's length, giving 0 to 96: 100 bytes give 3. A cut can thus fall
  // inside a multi-byte character.
  const std::size_t n = size % 97;
  const std::string_view first = first_chars(valid, n);
  if (!rh::is_valid_utf8(first)) std::abort();
  (void)char_count(valid);
  if (floor_char_boundary(valid, n) > ceil_char_boundary(valid, n)) std::abort();
  if (!rh::is_valid_utf8(rh::quoted_input(valid, n))) std::abort();

  (void)percent_encode(text);
  (void)encode_path_segment(text, "@");
  (void)form_encode(text);
  return 0;
}
