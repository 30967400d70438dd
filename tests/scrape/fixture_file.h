// The text of a file under tests/fixtures/, read whole (empty when it cannot be read).
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace rh::test {

// `name` is the path below tests/fixtures/ ("youtube/feed.xml").
inline std::string fixture(const std::string& name) {
  std::ifstream in(std::string(RH_FIXTURES_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace rh::test
