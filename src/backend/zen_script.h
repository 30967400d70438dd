// The downloaded page-cleaner script, fetched once at start-up.
#pragma once

namespace rh::backend {

// Body of the start-up thread that fetches the current page script.
void fetch_zen_script();

}  // namespace rh::backend
