/*
 * Checks how a request path finds its entry in a small table of embedded files: the root stands
 * for index.html, the query and fragment are cut off, and percent escapes are decoded before an
 * exact comparison.
 */
#include "shell/gtk/app_assets.h"

#include <gtest/gtest.h>

namespace rh::shell {
namespace {

const config::EmbeddedFile kFiles[] = {
    {"index.html", "text/html; charset=utf-8", "<html></html>"},
    {"assets/app.js", "text/javascript; charset=utf-8", "1"},
    {"assets/a b.css", "text/css; charset=utf-8", "b{}"},
};

std::string_view lookup(std::string_view path) {
  const config::EmbeddedFile* f = find_app_asset(kFiles, path);
  return f ? f->path : "<none>";
}

TEST(AppAssets, RootAnswersIndex) {
  EXPECT_EQ(lookup("/"), "index.html");
  EXPECT_EQ(lookup(""), "index.html");
  EXPECT_EQ(lookup("/index.html"), "index.html");
}

TEST(AppAssets, FindsNestedFilesAndIgnoresQuery) {
  EXPECT_EQ(lookup("/assets/app.js"), "assets/app.js");
  EXPECT_EQ(lookup("/assets/app.js?v=2#x"), "assets/app.js");
  EXPECT_EQ(lookup("/assets/a%20b.css"), "assets/a b.css");
}

TEST(AppAssets, UnknownOrMalformedPathsMatchNothing) {
  EXPECT_EQ(lookup("/missing.html"), "<none>");
  // Dot segments are not resolved, even where the result would be a known file.
  EXPECT_EQ(lookup("/assets/../index.html"), "<none>");
  EXPECT_EQ(lookup("/assets/app.js%"), "<none>");
  EXPECT_EQ(lookup("/index.html%00"), "<none>");
  EXPECT_EQ(lookup("/ASSETS/app.js"), "<none>");
}

}  // namespace
}  // namespace rh::shell
