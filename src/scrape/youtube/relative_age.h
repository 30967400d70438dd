// The age texts YouTube shows under a video ("3 days ago", "Streamed 5 hours ago") read as
// a number of seconds.
#pragma once

#include <cstdint>
#include <string_view>

namespace rh::scrape {

// Seconds of an age text ("Streamed 5 hours ago"); 0 when none is recognised. Saturates.
std::uint64_t relative_age_seconds(std::string_view age_text);

}  // namespace rh::scrape
