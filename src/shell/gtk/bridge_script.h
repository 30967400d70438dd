// The page-side bridge script (bridge.js, embedded at build time) with one document's
// ticket put in.
#pragma once

#include <string>

#include "shell/shell.h"

namespace rh::shell {

// The script text with the ticket's key (null when it has none), document id and origin in
// place of their placeholders, each as a JavaScript literal.
std::string bridge_script(const DocumentTicket& ticket);

}  // namespace rh::shell
