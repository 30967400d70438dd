// The "ad-slots" permission manifest: one allow and one deny permission per command, and
// the default set of the nine allowing permissions.
#pragma once

#include <array>
#include <string_view>

#include "config/app_config.h"

namespace rh::ad_slots {

inline constexpr std::array<std::string_view, 9> kCommandNames = {
    "ad_configure",        "ad_subscribe",    "ad_register_slot", "ad_update_slot_position",
    "ad_set_slot_visible", "ad_dismiss_slot", "ad_dismiss_all",   "ad_show_consent_form",
    "ad_set_ads_hidden"};

config::PermissionManifest permission_manifest();

}  // namespace rh::ad_slots
