// The bridge's message reading: a page's message text parsed as the shell parses it, and the
// command's arguments read by every argument reader.
#include <cstdlib>

#include "common/json.h"
#include "fuzz/fuzz_input.h"
#include "shell/args.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto message = rh::parse_json(rh::fuzz::as_text(data, size), 128);
  if (!message) return 0;
  (void)rh::to_json_text(*message);
  (void)rh::describe_json_value(*message);
  if (!message->is_object()) return 0;
  auto args = message->find("args");
  const rh::Json none = rh::Json::object();
  const rh::Json& a = args == message->end() ? none : *args;
  for (const char* key : {"key", "value", "url", "positionMs", "quick", "sources"}) {
    auto text = rh::shell::arg_text(a, "rh_fuzz", key);
    // Errors stay short: a quoted value is cut, whatever its escaping makes of it.
    if (!text.ok() && text.error().size() > 600) std::abort();
    (void)rh::shell::arg_bool(a, "rh_fuzz", key);
    (void)rh::shell::arg_i64(a, "rh_fuzz", key);
    (void)rh::shell::arg_json(a, "rh_fuzz", key);
    (void)rh::shell::arg_optional_text(a, "rh_fuzz", key);
    (void)rh::shell::arg_optional_bool(a, "rh_fuzz", key);
  }
  return 0;
}
