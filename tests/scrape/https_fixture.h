// The loopback HTTPS fixture server for the fetching tests of previews and pictures, and the
// scrape settings that reach it (read from a settings file, as the app reads its own).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "scrape/settings.h"
#include "support/fixture_server.h"

namespace rh::test {

inline std::unique_ptr<FixtureServer> start_https_fixture(const Json& routes) {
  for (const char* name :
       {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    unsetenv(name);
  }
  auto started = FixtureServer::start(routes, FixtureServer::Options{true});
  EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error());
  if (!started.ok()) return nullptr;
  return std::move(started).value();
}

// Settings that trust the server's test CA, with `extra` keys applied on top. Unless
// `extra` says otherwise the private-address guard is off, so loopback can be reached.
inline scrape::ScrapeSettings fixture_settings(const FixtureServer& server, Json extra = {}) {
  Json keys = {{"extraCaFile", server.ca_file()}, {"blockPrivateAddresses", false}};
  if (extra.is_object()) keys.update(extra);
  auto path = server.write_file("settings.json", keys.dump());
  EXPECT_TRUE(path.ok());
  auto settings = scrape::read_settings_file(path.ok() ? path->string() : std::string());
  EXPECT_TRUE(settings.ok()) << (settings.ok() ? "" : settings.error());
  return settings.ok() ? *settings : scrape::ScrapeSettings{};
}

// The requests whose target (path and query) is exactly `target`.
inline std::vector<Json> requests_to(const FixtureServer& server, std::string_view target) {
  std::vector<Json> out;
  for (Json& r : server.requests())
    if (r.value("target", "") == target) out.push_back(std::move(r));
  return out;
}

}  // namespace rh::test
