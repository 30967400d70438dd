// The JSON settings file named by RAVLOHUB_SETTINGS, read the same way for every reader of
// it (the networks' sites here, the scrapers in src/scrape/).
#pragma once

#include <string>

#include "common/json.h"
#include "common/result.h"

namespace rh::config {

// The file's JSON value: at most 1 MiB, nested at most 16 deep. Errors name no path.
Result<Json> read_settings_json(const std::string& path);

}  // namespace rh::config
