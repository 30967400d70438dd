// The bridge's message reading: a page's message text read as the shell reads it (the
// bridge's own layout without building the envelope, anything else parsed whole; both must
// give the same parts), and the command's arguments read by every argument reader.
#include <cstdlib>
#include <optional>
#include <string_view>

#include "common/json.h"
#include "fuzz/fuzz_input.h"
#include "shell/args.h"
#include "shell/call.h"

namespace {

std::optional<std::string_view> text_member(const rh::Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return std::string_view(it->get_ref<const std::string&>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = rh::fuzz::as_text(data, size);
  rh::shell::BridgeMessage read;
  const bool was_read = read.read(text, 128);
  auto message = rh::parse_json(text, 128);
  if (was_read != (message && message->is_object())) std::abort();
  if (was_read) {
    if (read.key() != text_member(*message, "key") || read.cmd() != text_member(*message, "cmd"))
      std::abort();
    auto args = message->find("args");
    if (read.args().has_value() != (args != message->end())) std::abort();
    if (read.args() && *read.args() != *args) std::abort();
  }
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
