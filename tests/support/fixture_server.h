// The loopback fixture server (tests/fixtures/server.py) for one test: started as a child
// process on free ports of 127.0.0.1, stopped when this object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace rh::test {

class FixtureServer {
 public:
  struct Options {
    bool https = false;  // also serve the routes over TLS with a test CA (see ca_file())
  };

  // Starts the server with `routes` (a JSON array of routes as server.py describes them)
  // and waits until it listens.
  static Result<std::unique_ptr<FixtureServer>> start(const Json& routes, Options options);
  static Result<std::unique_ptr<FixtureServer>> start(const Json& routes) {
    return start(routes, Options{});
  }
  ~FixtureServer();  // stops the server and removes its folder
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;

  int http_port() const { return http_port_; }
  int https_port() const { return https_port_; }
  std::string base_url() const;           // "http://127.0.0.1:<port>"
  std::string https_base_url() const;     // "https://localhost:<port>" (empty without https)
  std::string https_ip_base_url() const;  // "https://127.0.0.1:<port>"
  std::string url(std::string_view path_and_query) const {
    return base_url() + std::string(path_and_query);
  }
  // The test CA that signed the server's certificate (empty without https).
  const std::string& ca_file() const { return ca_file_; }
  // A folder of this server's own, removed with it (for settings files and the like).
  const std::filesystem::path& dir() const { return dir_; }

  // Replaces the routes; the server reads them before its next answer.
  Status set_routes(const Json& routes) const;
  // Writes `text` to a file in dir() and returns its path.
  Result<std::filesystem::path> write_file(const std::string& name, std::string_view text) const;

  // The request records in arrival order: {"id", "scheme", "method", "path", "query",
  // "target", "headers": [[name, value], ...]}.
  std::vector<Json> requests() const;
  // The records of finished answers: {"id", "status", "bytesSent", "completed"}.
  std::vector<Json> responses() const;
  // Waits (at most `limit`) until the answer to request `id` has ended; its record or nothing.
  std::optional<Json> wait_response(
      long long id, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  // A header of a request record, the name compared without case.
  static std::optional<std::string> header(const Json& request, std::string_view name);

 private:
  FixtureServer() = default;
  std::vector<Json> records(std::string_view kind) const;

  std::filesystem::path dir_;
  std::filesystem::path routes_file_;
  std::filesystem::path log_file_;
  std::string ca_file_;
  pid_t pid_ = -1;
  int http_port_ = 0;
  int https_port_ = 0;
};

// The path of tests/fixtures/server.py.
std::filesystem::path fixture_server_script();

}  // namespace rh::test
