// Login navigation: "otvor_prihlasenie" sends the main window to a network's site behind a
// loading curtain, and the two loops that keep its pages prepared: the back-link loop after
// every navigation, and, once per process, the page-cleaner loop every 2 seconds. Every
// script is evaluated only while the main window shows an https page of one of the networks'
// hosts, never on the interface or another site.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "backend/zen_script.h"
#include "common/json.h"
#include "common/result.h"
#include "config/app_config.h"
#include "shell/shell.h"

namespace rh::login {

// The start page for a "network" argument: "YouTube" is Google's sign-in page continuing
// to the subscriptions page, "Facebook" Facebook's site, anything else Instagram's site.
std::string start_page(const config::NetworkSites& sites, std::string_view network);

struct LoopTimings {
  std::chrono::milliseconds curtain_wait{60};
  std::chrono::milliseconds back_link_pause{25};
  int back_link_passes = 100;
  // The back-link passes are counted on the network's page once it has committed; a
  // navigation that never gets there ends the loop after this long.
  std::chrono::milliseconds back_link_limit{20000};
  std::chrono::milliseconds zen_pause{2000};
};

// What the loops share for the life of the process (tests make their own).
struct LoginLoops {
  LoopTimings timings;
  std::atomic<bool> zen_loop_started{false};
  // Where a downloaded script is looked for; the process's cell when null.
  std::shared_ptr<const backend::SetOnceText> downloaded;
  // Passes of the page-cleaner loop so far, evaluated or not, and the loops running (tests
  // watch them).
  std::atomic<long> zen_passes{0};
  std::atomic<int> zen_loops_running{0};
};

std::shared_ptr<LoginLoops> process_login_loops();

// "otvor_prihlasenie": null, or "Chyba URL", or the shell's navigation error.
Result<Json> open_sign_in(shell::Shell& shell, std::string_view network,
                          const std::shared_ptr<LoginLoops>& loops);

}  // namespace rh::login
