/*
 * Runs a Python web server as a child process and talks to it through files in a temporary folder.
 * The routes file goes in, the port file says that the server is ready and where, and the log file
 * brings back requests and responses. Starting writes the routes, spawns the child and polls for
 * the port file; the destructor stops the child before it deletes the folder. Queries read the log
 * afresh, so they see what has been written up to that moment.
 */
#include "support/fixture_server.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace rh::test {
namespace {

// A file that cannot be opened gives nothing, an empty one gives an empty string; the polling in
// start relies on the difference.
std::optional<std::string> read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Writes beside the target and renames over it, so a reader sees the old text or the new, not a
// half-written file. Both names lie in one folder because a rename cannot cross file systems.
Status write_atomically(const std::filesystem::path& path, std::string_view text) {
  const std::filesystem::path tmp = path.string() + ".tmp";
  {
    // The stream lives in its own block so that it is closed, and its buffer written out, before
    // the rename.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return err("cannot write " + tmp.string());
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) return err("cannot write " + tmp.string());
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) return err("cannot rename " + tmp.string() + ": " + ec.message());
  return Status::success();
}

// Folds ASCII letters only, which suits header names and does not depend on the locale: 'A' is 65,
// and adding 32 gives 97, 'a'.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::filesystem::path fixture_server_script() {
  return std::filesystem::path(RH_FIXTURE_SERVER_SCRIPT);
}

Result<std::unique_ptr<FixtureServer>> FixtureServer::start(const Json& routes, Options options) {
  // From here on an early return destroys this object, which removes the folder and stops the
  // child if there is one.
  std::unique_ptr<FixtureServer> server(new FixtureServer());
  std::string tmpl = (std::filesystem::temp_directory_path() / "rh-fixture-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) return err("mkdtemp failed");
  server->dir_ = tmpl;
  server->routes_file_ = server->dir_ / "routes.json";
  server->log_file_ = server->dir_ / "requests.jsonl";
  const std::filesystem::path port_file = server->dir_ / "port.json";
  if (Status s = server->set_routes(routes); !s) return err(s.error());

  std::vector<std::string> args = {"python3",     fixture_server_script().string(),
                                   "--routes",    server->routes_file_.string(),
                                   "--port-file", port_file.string(),
                                   "--log",       server->log_file_.string()};
  if (options.https) {
    args.insert(args.end(), {"--https", "--cert-dir", (server->dir_ / "certs").string()});
  }
  // These pointers lead into the strings of args, so args must not change after this point; the
  // https options are therefore added first.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ) != 0) {
    return err("cannot start python3 for the fixture server");
  }
  server->pid_ = pid;

  // Waits for the port file (certificates are made first with --https).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (true) {
    // The first readable content decides: text that does not parse is an error and is not tried
    // again, so the server has to make the file appear whole.
    if (auto text = read_text(port_file)) {
      const auto ready = parse_json(*text);
      if (!ready || !ready->is_object() || !(*ready)["http"].is_number_integer()) {
        return err("fixture server wrote an unreadable port file");
      }
      server->http_port_ = (*ready)["http"].get<int>();
      // Without https the port stays 0, which the https address methods take as the sign to return
      // an empty string.
      if ((*ready)["https"].is_number_integer()) server->https_port_ = (*ready)["https"].get<int>();
      if ((*ready)["caFile"].is_string()) server->ca_file_ = (*ready)["caFile"].get<std::string>();
      return server;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // The child has been reaped and its number may be given to another process, so the
      // destructor must not signal it.
      server->pid_ = -1;
      return err("the fixture server exited before it was ready");
    }
    if (std::chrono::steady_clock::now() > deadline) return err("the fixture server did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

FixtureServer::~FixtureServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Waits for the real end of the child, which leaves no zombie and keeps it from writing into
    // the folder while that is being deleted.
    waitpid(pid_, &status, 0);
  }
  if (!dir_.empty()) {
    std::error_code ec;
    // The error code form does not throw, as a destructor must not.
    std::filesystem::remove_all(dir_, ec);
  }
}

std::string FixtureServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(http_port_);
}

std::string FixtureServer::https_base_url() const {
  return https_port_ ? "https://localhost:" + std::to_string(https_port_) : std::string();
}

std::string FixtureServer::https_ip_base_url() const {
  return https_port_ ? "https://127.0.0.1:" + std::to_string(https_port_) : std::string();
}

Status FixtureServer::set_routes(const Json& routes) const {
  return write_atomically(routes_file_, routes.dump());
}

Result<std::filesystem::path> FixtureServer::write_file(const std::string& name,
                                                        std::string_view text) const {
  const std::filesystem::path path = dir_ / name;
  if (Status s = write_atomically(path, text); !s) return err(s.error());
  return path;
}

std::vector<Json> FixtureServer::records(std::string_view kind) const {
  std::vector<Json> out;
  const auto text = read_text(log_file_);
  if (!text) return out;
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    // A line the server is still writing does not parse and is skipped; a later call finds it
    // complete.
    auto record = parse_json(line);
    if (record && record->is_object() && record->value("kind", "") == kind) {
      out.push_back(std::move(*record));
    }
  }
  return out;
}

std::vector<Json> FixtureServer::requests() const {
  return records("request");
}

std::vector<Json> FixtureServer::responses() const {
  return records("response");
}

std::optional<Json> FixtureServer::wait_response(long long id,
                                                 std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    // The log is searched before the time is checked, so even a limit of zero gets one look.
    for (const Json& r : responses()) {
      if (r.value("id", -1LL) == id) return r;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::optional<std::string> FixtureServer::header(const Json& request, std::string_view name) {
  const auto it = request.find("headers");
  if (it == request.end() || !it->is_array()) return std::nullopt;
  // The first pair with a matching name wins; entries that are not two strings are passed over.
  for (const Json& pair : *it) {
    if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string() &&
        iequals(pair[0].get_ref<const std::string&>(), name)) {
      return pair[1].get<std::string>();
    }
  }
  return std::nullopt;
}

}  // namespace rh::test
