// The built interface, embedded at build time by a generated source.
#pragma once

#include <span>

#include "config/app_config.h"

namespace rh::config {

std::span<const EmbeddedFile> embedded_files();

}  // namespace rh::config
