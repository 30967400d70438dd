#include "shell/gtk/bridge_script.h"

#include "common/json.h"

namespace rh::shell {

namespace {

// Generated from bridge.js by cmake/gtk.cmake.
constexpr std::string_view kTemplate =
#include "shell/gtk/bridge_js.inc"
    ;

void put(std::string& script, std::string_view placeholder, const Json& value) {
  // JSON text is a safe JavaScript literal, whatever characters the value holds.
  if (auto at = script.find(placeholder); at != std::string::npos)
    script.replace(at, placeholder.size(), to_json_text(value));
}

}  // namespace

std::string bridge_script(const DocumentTicket& ticket) {
  std::string out(kTemplate);
  put(out, "\"__RH_DOCUMENT_KEY__\"", ticket.key.empty() ? Json() : Json(ticket.key));
  put(out, "\"__RH_DOCUMENT_ID__\"", Json(ticket.id));
  put(out, "\"__RH_DOCUMENT_ORIGIN__\"", Json(ticket.origin));
  return out;
}

}  // namespace rh::shell
