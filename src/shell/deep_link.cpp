/*
 * Decides which launch is the first instance and carries deep links from later launches to it. A
 * launch gets the socket path, then tries claim_instance: the winner of the file lock receives a
 * listening server and calls start, the others use hand_off_deep_links. On the server, a single
 * thread accepts a connection, reads it to its end, splits it into lines and gives the valid links
 * to the handler. Both sides filter through is_deep_link, so the sender's filter is not relied on
 * by the receiver.
 */
#include "shell/deep_link.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

namespace rh::shell {

namespace {

namespace fs = std::filesystem;

// Whole message: every link and its newline, and a little slack for "\r".
constexpr std::size_t kMaxMessageBytes = kMaxDeepLinks * (kMaxDeepLinkBytes + 2);
// A client that connects and then stalls must not hold the reader for long.
constexpr int kReadTimeoutSeconds = 2;
// A first instance may hold the lock a moment before it listens.
constexpr int kConnectAttempts = 40;
// Forty attempts have 39 pauses between them, so a launch sleeps just under two seconds before
// giving up.
constexpr auto kConnectPause = std::chrono::milliseconds(50);

// Reads errno, so it has to come straight after the failed call.
std::string errno_text(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// The length test also guards the indexing: the scheme has 8 characters, so "ravlohub:" with 9 is
// refused and "ravlohub:x" passes.
bool starts_with_scheme(std::string_view text) {
  // Something must follow the colon.
  if (text.size() <= kDeepLinkScheme.size() + 1 || text[kDeepLinkScheme.size()] != ':')
    return false;
  for (std::size_t i = 0; i < kDeepLinkScheme.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kDeepLinkScheme[i]) return false;
  }
  return true;
}

Status private_folder(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir.parent_path(), ec);
  // An existing entry is no failure yet; the checks below decide whether it can be used. A parent
  // that could not be created shows up here as well, since mkdir then fails.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return err(errno_text("mkdir"));
  struct stat st {};
  // lstat does not follow a symbolic link, so a link in the folder's place fails the folder test
  // even if it points to a folder.
  if (::lstat(dir.c_str(), &st) != 0) return err(errno_text("stat"));
  if (!S_ISDIR(st.st_mode)) return err(dir.string() + " is not a folder");
  if (st.st_uid != ::geteuid()) return err(dir.string() + " belongs to another user");
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return err(errno_text("chmod"));
  return {};
}

Result<sockaddr_un> socket_address(const fs::path& socket) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& text = socket.native();
  // The path needs room for its terminating zero, so a text exactly as long as the field is
  // already too long.
  if (text.size() >= sizeof addr.sun_path) return err("socket path too long: " + text);
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  return addr;
}

// Owns a descriptor and closes it on every early return; release() hands it on and leaves -1,
// which the destructor skips.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::string read_message(int fd) {
  timeval timeout{kReadTimeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string message;
  char buf[4096];
  while (message.size() < kMaxMessageBytes) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    // End of stream, the timeout and other errors all end the reading; what arrived until then is
    // still parsed.
    if (n <= 0) break;
    message.append(buf, static_cast<std::size_t>(n));
  }
  // The size is tested before each read, so the last one can overshoot the limit by up to 4095
  // bytes.
  if (message.size() > kMaxMessageBytes) message.resize(kMaxMessageBytes);
  return message;
}

void serve(int listen_fd, const DeepLinkServer::Handler& on_links) {
  for (;;) {
    int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // These concern a signal or one vanished client, not the listening socket, so the loop goes
      // on.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // the socket was shut down
    }
    Fd conn(fd);
    std::vector<std::string> links = parse_deep_link_message(read_message(conn.get()));
    if (!links.empty()) on_links(std::move(links));
  }
}

}  // namespace

bool is_deep_link(std::string_view text) {
  if (text.size() > kMaxDeepLinkBytes || !starts_with_scheme(text)) return false;
  // A newline inside a link would split it in two in the hand-off. The unsigned type matters:
  // bytes from 0x80 up, as in UTF-8 text, would be negative as signed char and be refused.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

std::vector<std::string> deep_link_args(int argc, const char* const* argv) {
  std::vector<std::string> out;
  for (int i = 1; i < argc && out.size() < kMaxDeepLinks; ++i)
    if (argv[i] && is_deep_link(argv[i])) out.emplace_back(argv[i]);
  return out;
}

std::vector<std::string> parse_deep_link_message(std::string_view message) {
  std::vector<std::string> out;
  while (!message.empty() && out.size() < kMaxDeepLinks) {
    std::size_t end = message.find('\n');
    // Without a newline `end` is npos and substr takes the rest, so the last line needs no
    // terminator.
    std::string_view line = message.substr(0, end);
    message = end == std::string_view::npos ? std::string_view() : message.substr(end + 1);
    // Has to go before the check, which refuses control characters.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (is_deep_link(line)) out.emplace_back(line);
  }
  return out;
}

Result<fs::path> deep_link_socket_path(const std::string& identifier) {
  fs::path dir;
  // Only absolute paths count: a relative one would depend on the working directory, and two
  // launches could miss each other.
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/') {
    dir = fs::path(run) / identifier;
  } else if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
    dir = fs::path(data) / identifier / "run";
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    dir = fs::path(home) / ".local" / "share" / identifier / "run";
  } else {
    return err("no folder for the deep-link socket: neither XDG_RUNTIME_DIR nor HOME is set");
  }
  if (Status s = private_folder(dir); !s) return err(s.error());
  return dir / "deep-link.sock";
}

// The descriptors are closed only after the reader has ended, so it never calls accept on a reused
// number, and the lock goes last. The handler must not destroy the server, as the reader would
// then join itself.
DeepLinkServer::~DeepLinkServer() {
  // Wakes the reader's accept(), which then ends.
  ::shutdown(listen_fd_, SHUT_RDWR);
  if (reader_.joinable()) reader_.join();
  ::close(listen_fd_);
  ::close(lock_fd_);
}

// Clients that connect before this call wait in the socket's queue, since claim_instance already
// listens.
Status DeepLinkServer::start(Handler on_links) {
  if (reader_.joinable()) return err("the deep-link reader runs already");
  try {
    reader_ =
        std::thread([fd = listen_fd_, on_links = std::move(on_links)] { serve(fd, on_links); });
  } catch (const std::system_error& e) {
    return err(std::string("could not start the deep-link reader: ") + e.what());
  }
  return {};
}

Result<InstanceClaim> claim_instance(const fs::path& socket) {
  auto addr = socket_address(socket);
  if (!addr) return err(addr.error());
  fs::path lock_path = socket;
  // "deep-link.sock" gives "deep-link.lock". The lock needs its own file because the socket file
  // is removed and made anew by each first instance.
  lock_path.replace_extension(".lock");
  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.get() < 0) return err(errno_text("open lock"));
  // The lock lives as long as the process: whoever gets it is the first instance, and a
  // socket file left by one that died is stale.
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    // A lock held elsewhere is a normal outcome: `first` stays false and there is no server.
    if (errno == EWOULDBLOCK) return InstanceClaim{};
    return err(errno_text("lock"));
  }
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.get() < 0) return err(errno_text("socket"));
  // Only the lock holder gets here, so no live instance's socket is removed. bind would fail on an
  // existing file.
  if (::unlink(socket.c_str()) != 0 && errno != ENOENT) return err(errno_text("unlink"));
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0)
    return err(errno_text("bind"));
  if (::chmod(socket.c_str(), 0600) != 0) return err(errno_text("chmod"));
  if (::listen(listener.get(), 8) != 0) return err(errno_text("listen"));
  InstanceClaim claim;
  claim.first = true;
  // Ownership moves only after every step has worked; an earlier return closes both descriptors
  // and thereby frees the lock.
  claim.server = std::make_unique<DeepLinkServer>(lock.release(), listener.release());
  return claim;
}

Status hand_off_deep_links(const fs::path& socket, const std::vector<std::string>& links) {
  auto addr = socket_address(socket);
  if (!addr) return err(addr.error());
  std::string message;
  for (const std::string& link : links)
    if (is_deep_link(link)) message.append(link).append("\n");
  std::unique_ptr<Fd> conn;
  for (int attempt = 1;; ++attempt) {
    // A fresh socket each time: a failed connect leaves one in no state worth reusing.
    conn = std::make_unique<Fd>(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (conn->get() < 0) return err(errno_text("socket"));
    if (::connect(conn->get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0) break;
    // The socket file may not exist yet, or exist with nobody listening; both can pass while the
    // first instance starts. Other errors, such as denied access, fail at once.
    bool not_yet = errno == ENOENT || errno == ECONNREFUSED || errno == EINTR;
    if (!not_yet || attempt >= kConnectAttempts) return err(errno_text("connect"));
    std::this_thread::sleep_for(kConnectPause);
  }
  std::size_t sent = 0;
  while (sent < message.size()) {
    // send may take only part of the message, hence the offset. MSG_NOSIGNAL turns a closed peer
    // into an error return instead of a SIGPIPE that would end the process.
    ssize_t n = ::send(conn->get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return err(errno_text("send"));
    sent += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace rh::shell
