/*
 * Checks that locale names from GLib become language tags in their order, with encodings and
 * duplicates gone: "de_DE.UTF-8" and "de_DE" give one "de-DE", while C, POSIX and malformed names
 * give nothing.
 */
#include "shell/gtk/languages.h"

#include <gtest/gtest.h>

namespace rh::shell {
namespace {

TEST(LanguageTags, FromGlibNames) {
  struct {
    std::vector<std::string> names;
    std::vector<std::string> tags;
  } cases[] = {
      {{"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"}, {"de-DE", "de"}},
      {{"sr_RS.UTF-8@latin", "sr_RS@latin", "sr_RS", "sr@latin", "sr", "C"}, {"sr-RS", "sr"}},
      {{"sk", "en_GB", "en", "C"}, {"sk", "en-GB", "en"}},
      {{"C.UTF-8", "C"}, {}},
      {{"POSIX"}, {}},
      {{"", ".UTF-8", "@euro", "x y", "-de", "de;DE"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(language_tags(c.names), c.tags) << c.names.front();
}

}  // namespace
}  // namespace rh::shell
