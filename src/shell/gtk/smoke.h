// Test-only hooks for the Xvfb smoke test and the start-up benchmark, chosen by the
// environment variable RAVLOHUB_SMOKE and off otherwise:
//   RAVLOHUB_SMOKE=1      once window "main" has loaded, the page drives the real bridge
//                         (commands, a refused call without the key, events); the answers
//                         are printed as one line and the app closes its main window.
//   RAVLOHUB_SMOKE=bench  once window "main" has loaded, the page times 1,000 rh_kv_get
//                         round trips; the figures are printed and the app stays open.
//   RAVLOHUB_SMOKE=bench-bare  the same loop with a bare script message with reply in
//                         place of the bridge: a handler registered for it answers each
//                         message at once, so the figures are WebKit's own round trip in the
//                         app's page and process, the reference for the bridge's share.
//   RAVLOHUB_SMOKE=script once window "main" has loaded, the page runs the body of an async
//                         function read from the file RAVLOHUB_SMOKE_SCRIPT; its answer is
//                         printed, with every ad-slot command the page calls meanwhile,
//                         and the app closes its main window.
//   RAVLOHUB_SMOKE=steps  the file RAVLOHUB_SMOKE_SCRIPT holds the body of an async function
//                         of `state` and `url`, run in every document that commits in window
//                         "main" once it has loaded, whatever its origin (a load that fails
//                         before committing runs nothing), so that a check can follow the
//                         window from page to page. It returns a JSON text {"state": ...,
//                         "done": bool, "result": ...}; the state goes on to the next
//                         document's step. When a step is done its result is printed with
//                         the command calls counted meanwhile, and the app closes.
// Every line printed starts with "[RH] smoke:" and goes to standard output.
#pragma once

#include <string>

#include <webkit/webkit.h>

#include "shell/shell.h"

namespace rh::shell {

enum class SmokeMode { Off, Check, Bench, BenchBare, Script, Steps };

SmokeMode smoke_mode_from_env();

// Called once, on the main thread, when the main window's first load finished.
void run_smoke(SmokeMode mode, Shell& shell, WebKitWebView* view, const std::string& url);

// Steps mode: called on the main thread whenever a load of window "main" finished.
void run_smoke_step(Shell& shell, WebKitWebView* view, const std::string& url);

}  // namespace rh::shell
