#include <cstdio>
#include <cstdlib>

#include "app/startup.h"
#include "backend/zen_script.h"
#include "common/threads.h"

namespace rh::app {

Status setup_app(shell::Shell& shell) {
  (void)shell;
  if (Status s = spawn_detached(backend::fetch_zen_script); !s) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", s.error().c_str());
    std::abort();
  }
  return {};
}

}  // namespace rh::app
