// The real start-up, dispatcher and plugins on the headless shell, with a private data
// folder, its event loop on a thread of its own.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "common/json.h"
#include "common/result.h"
#include "shell/headless/headless_backend.h"
#include "shell/shell.h"

namespace rh::test {

// A temporary folder removed at the end of its scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class TestApp {
 public:
  // Sets XDG_DATA_HOME to a fresh folder (unless `data_home` is given) and builds the app.
  explicit TestApp(std::vector<std::string> launch_urls = {});
  ~TestApp();

  // A call as the main window's own page makes it.
  Result<Json> call(const std::string& cmd, const Json& args = Json::object());
  // Opens another (hidden) window: pages call only from windows that are there.
  Status open_window(const std::string& label, const std::string& url);
  // A call from any window and page address.
  Result<Json> call_as(const std::string& window, const std::string& url, const std::string& cmd,
                       const Json& args = Json::object());
  std::filesystem::path data_dir() const;

  shell::Shell& shell() { return *shell_; }
  shell::HeadlessBackend& backend() { return *backend_; }
  std::string main_url() const;

 private:
  TempDir home_;
  shell::HeadlessBackend* backend_ = nullptr;
  std::shared_ptr<shell::Shell> shell_;
  std::thread loop_;
};

}  // namespace rh::test
