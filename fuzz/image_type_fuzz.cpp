// The picture type chosen from an answer's Content-Type and address, and the inline
// encoding.
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "scrape/client/image_inline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [content_type, address] = rh::fuzz::split_at_nul(rh::fuzz::as_text(data, size));
  const std::string mime = rh::scrape::choose_image_mime(content_type, address);
  if (!rh::scrape::is_mime_type(mime)) std::abort();
  const std::string encoded = rh::scrape::base64_encode(address);
  if (encoded.size() != (address.size() + 2) / 3 * 4) std::abort();
  return 0;
}
