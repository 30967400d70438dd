/*
 * Checks the script text that bridge_script builds from a document ticket. The tests do not run
 * the script; they search it for the literals that the key, number and origin must become, and
 * count the hits to catch a value put in twice or a placeholder left behind.
 */
#include "shell/gtk/bridge_script.h"

#include <gtest/gtest.h>

namespace rh::shell {
namespace {

// Moves on by one character after a hit, so overlapping hits count too: "aa" occurs twice in
// "aaa".
std::size_t count(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(BridgeScript, PutsTheTicketInOnceAsLiterals) {
  std::string key(64, 'a');
  std::string script = bridge_script({key, 42, "https://www.facebook.com"});
  EXPECT_EQ(count(script, "\"" + key + "\""), 1u);
  EXPECT_EQ(count(script, "const DOC = 42;"), 1u);
  EXPECT_EQ(count(script, "\"https://www.facebook.com\""), 1u);
  EXPECT_EQ(count(script, "__RH_DOCUMENT_"), 0u);
}

TEST(BridgeScript, ADocumentWithoutATicketHoldsNoKey) {
  std::string script = bridge_script({});
  EXPECT_EQ(count(script, "const ISSUED_KEY = null;"), 1u);
  EXPECT_EQ(count(script, "const DOC = 0;"), 1u);
}

// A quote inside a value must come out with a backslash, or it would end the string literal early.
// U+2028 stays as it is, which string literals allow since ECMAScript 2019.
TEST(BridgeScript, QuotesValuesThatCouldBreakOut) {
  struct Case {
    DocumentTicket ticket;
    const char* literal;
  } cases[] = {
      {{"\"+alert(1)+\"", 1, "x"}, "\"\\\"+alert(1)+\\\"\""},
      {{"k", 1, "https://a\";alert(1);\""}, "\"https://a\\\";alert(1);\\\"\""},
      {{"k\u2028", 1, "x"}, "\"k\u2028\""},
  };
  for (const Case& c : cases) EXPECT_EQ(count(bridge_script(c.ticket), c.literal), 1u) << c.literal;
}

TEST(BridgeScript, DefinesTheBridgeWithoutAGlobalKey) {
  std::string script = bridge_script({"k", 1, "rhapp://localhost"});
  EXPECT_NE(script.find("\"__rhBridge\""), std::string::npos);
  EXPECT_NE(script.find("writable: false"), std::string::npos);
  EXPECT_NE(script.find("configurable: false"), std::string::npos);
  // The key is held in a const of the closure, never assigned to window.
  EXPECT_EQ(script.find("window.KEY"), std::string::npos);
}

}  // namespace
}  // namespace rh::shell
