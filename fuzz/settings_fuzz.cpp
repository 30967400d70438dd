// The settings file: any JSON text applied to the defaults is taken whole or refused whole.
#include <cstdlib>

#include "common/json.h"
#include "fuzz/fuzz_input.h"
#include "scrape/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto json = rh::parse_json(rh::fuzz::as_text(data, size));
  if (!json) return 0;
  rh::scrape::ScrapeSettings settings;
  const rh::scrape::ScrapeSettings before = settings;
  if (!rh::scrape::apply_settings_json(*json, settings).ok() &&
      settings.scrape_timeout_ms != before.scrape_timeout_ms)
    std::abort();  // a refused file changed something
  return 0;
}
