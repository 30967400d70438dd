/*
 * Gives a test the real application on a headless backend, with its data in a temporary home. The
 * constructor builds the shell and runs its loop on a second thread; the test then opens windows
 * and makes page calls from its own thread, and the destructor drains the work and stops the loop.
 */
#include "support/test_app.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <random>

#include "app/startup.h"

namespace rh::test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "rh-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken away the folder's write permission, which would make the removal fail.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

TestApp::TestApp(std::vector<std::string> launch_urls) {
  // Set before the app is built, so that its data lands in the temporary home.
  setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
  auto backend = std::make_unique<shell::HeadlessBackend>();
  // The raw pointer is kept because build_app takes over the ownership.
  backend_ = backend.get();
  // Everything of the real start-up but the page-script fetch: the backend it would ask
  // is whatever runs on the default port (tests/zen_script_test.cpp covers the fetch).
  auto built = app::build_app(std::move(backend), std::move(launch_urls),
                              config::create_app_context, [](shell::Shell&) { return Status(); });
  if (!built) throw std::runtime_error(built.error());
  shell_ = std::move(*built);
  loop_ = std::thread([s = shell_] { s->run(); });
  backend_->sync();
}

TestApp::~TestApp() {
  // Let started tasks finish before the loop goes away.
  for (int i = 0; i < 500 && shell_->work().pending() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  shell_->quit();
  // Quit comes first or the join would wait for a running loop; a thread destroyed without a join
  // ends the program.
  loop_.join();
}

std::string TestApp::main_url() const {
  return std::string(shell::kAppOrigin) + "/index.html";
}

Status TestApp::open_window(const std::string& label, const std::string& url) {
  shell::WindowSpec spec;
  spec.label = label;
  spec.url = url;
  spec.visible = false;
  Status s = shell_->create_window(std::move(spec));
  backend_->sync();
  return s;
}

Result<Json> TestApp::call(const std::string& cmd, const Json& args) {
  return call_as("main", main_url(), cmd, args);
}

Result<Json> TestApp::call_as(const std::string& window, const std::string& url,
                              const std::string& cmd, const Json& args) {
  auto future = backend_->page_call(window, url, cmd, args);
  // A call without an answer becomes an ordinary error after the limit.
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    return err("test: no answer within 20 s");
  return future.get();
}

std::filesystem::path TestApp::data_dir() const {
  return home_.path() / "com.ravlohub.app";
}

}  // namespace rh::test
