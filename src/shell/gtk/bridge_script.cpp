#include "shell/gtk/bridge_script.h"

#include "common/json.h"

namespace rh::shell {

namespace {

// Generated from bridge.js by cmake/gtk.cmake.
constexpr std::string_view kTemplate =
#include "shell/gtk/bridge_js.inc"
    ;

constexpr std::string_view kPlaceholder = "\"__RH_COMMAND_KEY__\"";

}  // namespace

std::string bridge_script(std::string_view key) {
  std::string out(kTemplate);
  // JSON quoting makes any key a safe literal, whatever characters it holds.
  std::string literal = to_json_text(Json(std::string(key)));
  if (auto at = out.find(kPlaceholder); at != std::string::npos)
    out.replace(at, kPlaceholder.size(), literal);
  return out;
}

}  // namespace rh::shell
