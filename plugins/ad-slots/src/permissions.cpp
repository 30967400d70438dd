/*
 * Builds the manifest in one walk over kCommandNames, so a command added there gains its two
 * permissions and its place in the default set together.
 */
#include "permissions.h"

#include <algorithm>
#include <string>

namespace rh::ad_slots {

namespace {

std::string permission_id(std::string_view verb, std::string_view command) {
  std::string id(verb);
  id += '-';
  id += command;
  // Starts past the verb and its hyphen, so only the command part changes: "allow" with
  // "ad_dismiss_all" gives "allow-ad-dismiss-all".
  std::replace(id.begin() + static_cast<std::ptrdiff_t>(verb.size()) + 1, id.end(), '_', '-');
  return id;
}

}  // namespace

config::PermissionManifest permission_manifest() {
  config::PermissionManifest manifest;
  std::vector<std::string> defaults;
  for (std::string_view name : kCommandNames) {
    manifest.permissions.push_back({permission_id("allow", name), {std::string(name)}, {}});
    manifest.permissions.push_back({permission_id("deny", name), {}, {std::string(name)}});
    defaults.push_back(permission_id("allow", name));
  }
  manifest.sets["default"] = std::move(defaults);
  return manifest;
}

}  // namespace rh::ad_slots
