#include "login/login_navigation.h"

#include <cstdio>
#include <thread>

#include "common/threads.h"
#include "config/permissions.h"
#include "login/page_scripts.h"

namespace rh::login {
namespace {

// Percent-encodes everything but the unreserved characters (":" as "%3A", "/" as "%2F").
std::string encode_component(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool shows_network_page(const shell::Shell& shell, const shell::Shell::WindowPage& page) {
  return config::is_network_page(shell.context(), page.url);
}

// The first passes of the page that the navigation brings: the way back and the console
// filter (which also puts the curtain up while the site loads). Passes are counted only on
// a network's page committed after the navigation began, so a slow load or the sign-in
// page on the way does not use them up.
void back_link_script_loop(std::weak_ptr<shell::Shell> weak, std::uint64_t commits_before,
                           std::shared_ptr<LoginLoops> loops) {
  const LoopTimings& t = loops->timings;
  const auto give_up = std::chrono::steady_clock::now() + t.back_link_limit;
  std::string pass;
  for (int passes = 0; passes < t.back_link_passes;) {
    if (std::chrono::steady_clock::now() > give_up) return;
    {
      auto shell = weak.lock();
      if (!shell) return;
      auto page = shell->window_page("main");
      if (!page) return;
      if (page->commits > commits_before && shows_network_page(*shell, *page)) {
        if (pass.empty()) pass = back_link_pass(shell->context());
        (void)shell->eval_script("main", pass);
        ++passes;
      }
    }
    std::this_thread::sleep_for(t.back_link_pause);
  }
}

// Forever: the downloaded script when there is one (a late download takes over from the
// next pass), else the built-in copy.
void inject_zen_script_loop(std::weak_ptr<shell::Shell> weak, std::shared_ptr<LoginLoops> loops) {
  loops->zen_loops_running.fetch_add(1);
  for (;;) {
    {
      auto shell = weak.lock();
      if (!shell) {
        loops->zen_loops_running.fetch_sub(1);
        return;
      }
      auto page = shell->window_page("main");
      Status sent = err(std::string("window not found: main"));
      if (page && !shows_network_page(*shell, *page)) {
        sent = {};  // the interface or a sign-in page: nothing is evaluated there
      } else if (page) {
        const backend::SetOnceText& cell =
            loops->downloaded ? *loops->downloaded : backend::zen_script_cache();
        const std::string* downloaded = cell.get();
        std::string_view script =
            downloaded ? std::string_view(*downloaded) : built_in_zen_script();
        sent = shell->eval_script("main", zen_pass(shell->context(), script));
      }
      if (!sent) {
        std::fprintf(stderr, "[RH] zen_script eval failed (continuing): %s\n",
                     sent.error().c_str());
        std::fflush(stderr);
      }
    }
    loops->zen_passes.fetch_add(1);
    std::this_thread::sleep_for(loops->timings.zen_pause);
  }
}

}  // namespace

std::string start_page(const config::NetworkSites& sites, std::string_view network) {
  if (network == "YouTube") {
    return sites.google_accounts + "/ServiceLogin?service=youtube&continue=" +
           encode_component(sites.youtube_web + "/feed/subscriptions");
  }
  if (network == "Facebook") return sites.facebook_web;
  return sites.instagram_web;
}

std::shared_ptr<LoginLoops> process_login_loops() {
  static const std::shared_ptr<LoginLoops> loops = std::make_shared<LoginLoops>();
  return loops;
}

Result<Json> open_sign_in(shell::Shell& shell, std::string_view network,
                          const std::shared_ptr<LoginLoops>& loops) {
  const std::string page = start_page(shell.context().sites, network);
  const std::string scheme = config::url_scheme(page);
  if ((scheme != "https" && scheme != "http") || config::url_host(page).empty())
    return err(std::string("Chyba URL"));
  auto current = shell.window_page("main");
  if (!current) return Json();
  if (shows_network_page(shell, *current))
    (void)shell.eval_script("main", curtain_pass(shell.context()));
  std::this_thread::sleep_for(loops->timings.curtain_wait);
  if (Status s = shell.navigate("main", page); !s) return err(s.error());

  std::weak_ptr<shell::Shell> weak = shell.weak_from_this();
  if (Status s = spawn_detached([weak, commits = current->commits, loops] {
        back_link_script_loop(weak, commits, loops);
      });
      !s)
    return err(s.error());
  bool expected = false;
  if (loops->zen_loop_started.compare_exchange_strong(expected, true)) {
    if (Status s = spawn_detached([weak, loops] { inject_zen_script_loop(weak, loops); }); !s)
      return err(s.error());
  }
  return Json();
}

}  // namespace rh::login
