#include "shell/gtk/bridge_script.h"

#include <gtest/gtest.h>

namespace rh::shell {
namespace {

std::size_t count(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(BridgeScript, PutsTheKeyInOnceAsAStringLiteral) {
  std::string key(64, 'a');
  std::string script = bridge_script(key);
  EXPECT_EQ(count(script, "\"" + key + "\""), 1u);
  EXPECT_EQ(count(script, "__RH_COMMAND_KEY__"), 0u);
}

TEST(BridgeScript, QuotesAKeyThatCouldBreakOut) {
  std::string script = bridge_script("\"+alert(1)+\"");
  EXPECT_EQ(count(script, "\"\\\"+alert(1)+\\\"\""), 1u);
}

TEST(BridgeScript, DefinesTheBridgeWithoutAGlobalKey) {
  std::string script = bridge_script("k");
  EXPECT_NE(script.find("\"__rhBridge\""), std::string::npos);
  EXPECT_NE(script.find("writable: false"), std::string::npos);
  EXPECT_NE(script.find("configurable: false"), std::string::npos);
  // The key is held in a const of the closure, never assigned to window.
  EXPECT_EQ(script.find("window.KEY"), std::string::npos);
}

}  // namespace
}  // namespace rh::shell
