// The nine command handlers and the reader of the slot position argument.
#pragma once

#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "desktop.h"
#include "shell/call.h"
#include "shell/shell.h"

namespace rh::ad_slots {

// Reads "docPosition": an object with "documentY" and "height", or an array of the two.
// Fails with the shell's argument error text.
Result<SlotDocPosition> arg_slot_doc_position(const Json& args, std::string_view command,
                                              std::string_view key);

// JSON number to the nearest 32-bit float (ties to even; beyond the range, an infinity).
float to_f32(const Json& number);

using Handler = void (*)(shell::Shell& app, const shell::CommandCall& call);

// The handler of a command name, or null for a name that is not one of the nine.
Handler find_handler(std::string_view name);

}  // namespace rh::ad_slots
