// The desktop entry: a launch while another instance runs hands its deep links over and
// ends; the first instance starts the app on the WebKitGTK backend and reads later
// launches' deep links.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "config/app_config.h"
#include "shell/deep_link.h"
#include "shell/gtk/gtk_backend.h"

namespace {

// The first instance's hand-off server, or null when hand-off is unavailable here (the
// app still starts). Exits when another instance took the links.
std::unique_ptr<rh::shell::DeepLinkServer> claim_or_hand_off(
    const std::string& identifier, const std::vector<std::string>& links) {
  auto socket = rh::shell::deep_link_socket_path(identifier);
  if (!socket) {
    std::fprintf(stderr, "[RH] deep links of later launches are off: %s\n", socket.error().c_str());
    return nullptr;
  }
  auto claim = rh::shell::claim_instance(*socket);
  if (!claim) {
    std::fprintf(stderr, "[RH] deep links of later launches are off: %s\n", claim.error().c_str());
    return nullptr;
  }
  if (claim->first) return std::move(claim->server);
  if (rh::Status s = rh::shell::hand_off_deep_links(*socket, links); !s) {
    std::fprintf(stderr, "[RH] another instance runs but did not take the deep links: %s\n",
                 s.error().c_str());
    std::exit(1);
  }
  std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> links = rh::shell::deep_link_args(argc, argv);
  const std::string identifier = rh::config::app_identity().identifier;
  std::unique_ptr<rh::shell::DeepLinkServer> server = claim_or_hand_off(identifier, links);

  auto backend = rh::shell::GtkBackend::create(identifier);
  if (!backend) {
    std::fprintf(stderr, "[RH] %s\n", backend.error().c_str());
    return 1;
  }
  // run_app never returns, so `server` outlives the hook and the reader it starts.
  rh::shell::DeepLinkServer* hand_off = server.get();
  rh::app::run_app(std::move(*backend), std::move(links), [hand_off](rh::shell::Shell& shell) {
    if (!hand_off) return;
    std::weak_ptr<rh::shell::Shell> weak = shell.weak_from_this();
    auto on_links = [weak](std::vector<std::string> urls) {
      if (auto s = weak.lock()) s->deep_links_opened(std::move(urls));
    };
    if (rh::Status s = hand_off->start(on_links); !s)
      std::fprintf(stderr, "[RH] deep links of later launches are off: %s\n", s.error().c_str());
  });
}
