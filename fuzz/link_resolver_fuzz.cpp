// The shared-link resolver's address handling (host test, cleaning of the resolved address)
// and the private-address guard's reading of address texts.
#include "fuzz/fuzz_input.h"
#include "scrape/client/http_client.h"
#include "scrape/links/link_resolver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const rh::scrape::ScrapeSettings settings;
  const std::string_view text = rh::fuzz::as_text(data, size);
  (void)rh::scrape::is_facebook_host(settings, text);
  (void)rh::scrape::clean_resolved_address(settings, text);
  (void)rh::scrape::is_blocked_ip_text(text);
  return 0;
}
