// Single-instance hand-off of deep links ("ravlohub:..." addresses). The first instance
// holds a lock file and listens on a Unix socket in a private (0700) folder; a later
// launch finds the lock taken, sends its addresses there, one per line, and exits.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/result.h"

namespace rh::shell {

inline constexpr std::string_view kDeepLinkScheme = "ravlohub";
inline constexpr std::size_t kMaxDeepLinkBytes = 4096;
inline constexpr std::size_t kMaxDeepLinks = 16;

// An address that may be handed on: "ravlohub:" (scheme in any case) and more, at most
// kMaxDeepLinkBytes, with no control characters.
bool is_deep_link(std::string_view text);

// The deep links among the launch arguments (argv[0] is the program), in order, at most
// kMaxDeepLinks; other arguments are ignored.
std::vector<std::string> deep_link_args(int argc, const char* const* argv);

// The deep links of a received hand-off: one per line ("\r\n" too); others are ignored.
std::vector<std::string> parse_deep_link_message(std::string_view message);

// The hand-off socket: $XDG_RUNTIME_DIR/<identifier>/deep-link.sock, else
// <data folder>/run/deep-link.sock. Creates the folder (0700) when needed and refuses one
// that another user owns.
Result<std::filesystem::path> deep_link_socket_path(const std::string& identifier);

// The first instance's end of the hand-off.
class DeepLinkServer {
 public:
  using Handler = std::function<void(std::vector<std::string>)>;
  DeepLinkServer(int lock_fd, int listen_fd) : lock_fd_(lock_fd), listen_fd_(listen_fd) {}
  ~DeepLinkServer();
  DeepLinkServer(const DeepLinkServer&) = delete;
  DeepLinkServer& operator=(const DeepLinkServer&) = delete;

  // Reads hand-offs on a background thread, one connection at a time with a bounded read;
  // `on_links` runs on that thread for every hand-off that carried deep links.
  Status start(Handler on_links);

 private:
  int lock_fd_;
  int listen_fd_;
  std::thread reader_;
};

struct InstanceClaim {
  bool first = false;                      // no other instance holds the socket
  std::unique_ptr<DeepLinkServer> server;  // set when first: listening, not yet reading
};

// Takes the instance lock and listens on `socket` (replacing a stale socket file), or
// finds that another instance holds it.
Result<InstanceClaim> claim_instance(const std::filesystem::path& socket);

// Sends `links` to the instance listening on `socket` (an empty list just reaches it).
Status hand_off_deep_links(const std::filesystem::path& socket,
                           const std::vector<std::string>& links);

}  // namespace rh::shell
