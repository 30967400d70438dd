// The networks' sites as settings: read from the JSON settings file that the scrapers read
// too (named by RAVLOHUB_SETTINGS). Only the keys listed in site_settings.cpp are read here;
// every other key belongs to the scrapers, whose reader checks it.
#pragma once

#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "config/app_config.h"

namespace rh::config {

// Applies the keys of `json` (an object) that name sites: all or nothing. A value of the
// wrong type or form is an error naming its key.
Status apply_site_settings(const Json& json, NetworkSites& sites);

// True for a key that this reader reads ("extraCaFile" is read here and by the scrapers).
bool is_site_settings_key(std::string_view key);

// The defaults with the file at `path` applied (at most 1 MiB, a JSON object).
Result<NetworkSites> read_site_settings(const std::string& path);

// The defaults with the file named by RAVLOHUB_SETTINGS applied. A file that cannot be read
// or applied is reported on standard error, and the defaults stay.
NetworkSites site_settings_from_environment();

}  // namespace rh::config
