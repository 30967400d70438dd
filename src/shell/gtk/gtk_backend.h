// The desktop backend of the window shell: GTK 4 windows with WebKitGTK 6 web views.
// WebKit and GTK stay behind this header, so including it costs nothing to parse.
#pragma once

#include <memory>
#include <string>

#include "common/result.h"
#include "shell/shell.h"

namespace rh::shell {

class GtkBackend : public Backend {
 public:
  // Names the program (WebKit keys its default folders and the window class on it) and
  // opens the display. Call on the thread that will run the loop; fails without a display.
  static Result<std::unique_ptr<GtkBackend>> create(const std::string& program_name);
  ~GtkBackend() override;
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;

  void attach(Shell& shell) override;
  void post_main(std::function<void()> fn) override;
  void run() override;
  void quit() override;
  Status open_window(const WindowSpec& spec, const std::string& url) override;
  void close_window(const std::string& label) override;
  void load_url(const std::string& label, const std::string& url) override;
  void eval(const std::string& label, const std::string& script) override;
  void run_script(const std::string& label, const std::string& body, const Json& args) override;
  bool has_web_engine() const override { return true; }
  void call_page(const std::string& label, const std::string& function, const Json& arg,
                 std::uint64_t document) override;
  Status open_external(const std::string& url) override;

  struct Impl;

 private:
  GtkBackend();
  std::unique_ptr<Impl> impl_;
};

}  // namespace rh::shell
