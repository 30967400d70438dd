#include <cstdio>
#include <cstdlib>

#include "app/startup.h"
#include "backend/zen_script.h"
#include "common/threads.h"
#include "store/kv_store.h"

namespace rh::app {

Status setup_app(shell::Shell& shell) {
  // Before the page can write anything: what killed writes left behind goes.
  if (auto data_dir = shell.data_dir()) store::remove_leftover_temp_files(*data_dir);
  if (Status s = spawn_detached(backend::fetch_zen_script); !s) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", s.error().c_str());
    std::abort();
  }
  return {};
}

}  // namespace rh::app
