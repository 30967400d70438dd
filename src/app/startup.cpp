#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/dispatch.h"
#include "common/threads.h"
#include "config/app_config.h"
#include "plugins/ad-slots/src/lib.h"

namespace rh::app {

namespace {

constexpr std::size_t kConfigStackBytes = 8 * 1024 * 1024;

// The deep-link service and the link opener: the shell serves their commands; the
// deep-link service's set-up records the addresses that launched the app.
shell::Plugin deep_link_plugin(std::vector<std::string> launch_urls) {
  shell::Plugin p;
  p.name = "deep-link";
  p.setup = [urls = std::move(launch_urls)](shell::Shell& shell, shell::PluginApi) {
    shell.set_launch_urls(urls);
    return Status();
  };
  return p;
}

shell::Plugin opener_plugin() {
  shell::Plugin p;
  p.name = "opener";
  return p;
}

}  // namespace

Result<std::shared_ptr<shell::Shell>> build_app(std::unique_ptr<shell::Backend> backend,
                                                std::vector<std::string> launch_urls,
                                                ContextFactory make_context,
                                                shell::SetupHook setup) {
  shell::Shell::Options options;
  options.plugins.push_back(deep_link_plugin(std::move(launch_urls)));
  options.plugins.push_back(opener_plugin());
  options.plugins.push_back(ad_slots::build_ad_slots_plugin());
  options.setup = std::move(setup);

  std::optional<Result<config::AppContext>> context;
  Status spawned =
      run_on_thread_with_stack([&] { context.emplace(make_context()); }, kConfigStackBytes);
  if (!spawned) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::abort();
  }
  if (!context || !context->ok()) {
    std::fprintf(stderr, "The generated application context failed during creation: %s\n",
                 context ? context->error().c_str() : "no context");
    std::fflush(stderr);
    std::_Exit(101);
  }
  options.context = std::move(context->value());

  auto shell = std::make_shared<shell::Shell>(std::move(options), std::move(backend));
  std::weak_ptr<shell::Shell> weak = shell;
  // The handler is set after construction so that it can reach the shell it serves.
  shell->set_command_handler([weak](shell::CommandCall& call) {
    auto s = weak.lock();
    return s && dispatch_command(*s, call);
  });
  if (Status s = shell->start(); !s) return err(s.error());
  return shell;
}

void run_app(std::unique_ptr<shell::Backend> backend, std::vector<std::string> launch_urls,
             StartedHook on_started) {
  auto shell = build_app(std::move(backend), std::move(launch_urls));
  if (!shell) {
    std::fprintf(stderr, "[RH] error while running the application: %s\n", shell.error().c_str());
    std::fflush(stderr);
    std::abort();
  }
  if (on_started) on_started(**shell);
  (*shell)->run();
  // Nothing is torn down: background threads may still run, and every file write is
  // complete before its command answers.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace rh::app
