// Start-up: assembles the shell with its plugins, the set-up hook and the command handler,
// builds the application context on a thread of its own, and runs the event loop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "config/app_config.h"
#include "shell/shell.h"

namespace rh::app {

// The set-up hook: starts the page-script fetch on a detached thread.
Status setup_app(shell::Shell& shell);

// Everything up to the event loop. Exits the process with status 101 when the context
// cannot be built.
// `setup` replaces the set-up hook where the page-script fetch must not run (tests that
// have no backend to ask).
using ContextFactory = Result<config::AppContext> (*)();
Result<std::shared_ptr<shell::Shell>> build_app(
    std::unique_ptr<shell::Backend> backend, std::vector<std::string> launch_urls,
    ContextFactory make_context = config::create_app_context, shell::SetupHook setup = setup_app);

// Called with the built shell just before its event loop runs (the desktop entry starts
// its deep-link hand-off reader there).
using StartedHook = std::function<void(shell::Shell&)>;

// The process entry: builds the app and runs its event loop until it ends.
[[noreturn]] void run_app(std::unique_ptr<shell::Backend> backend,
                          std::vector<std::string> launch_urls, StartedHook on_started = {});

}  // namespace rh::app
