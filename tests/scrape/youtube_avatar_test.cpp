// A channel's picture read out of its page.
#include "scrape/youtube/avatar.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace rh::scrape {
namespace {

TEST(YouTube, AvatarFromPage) {
  // The two markers differ only in the space before the address, and both spellings must be found.
  const std::string m1 = R"("avatar":{"thumbnails":[{"url":")";
  const std::string m2 = R"("avatar":{"thumbnails":[{"url": ")";
  struct {
    std::optional<std::string> og;
    std::string page;
    std::optional<std::string> avatar;
  } cases[] = {
      {"https://og.test/a.jpg", m1 + "https://thumb.test/b.jpg\"", "https://og.test/a.jpg"},
      {std::nullopt, m1 + R"(https://thumb.test/b.jpg?a=1\u0026b=2")",
       "https://thumb.test/b.jpg?a=1&b=2"},
      {std::nullopt, m1 + "htt\"" + m2 + "https://thumb.test/c.jpg\"", "https://thumb.test/c.jpg"},
      {std::nullopt, m1 + "ftp://thumb.test/b.jpg\"", std::nullopt},
      {std::nullopt, "no avatar", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(youtube_avatar_from_page(c.og, c.page), c.avatar) << c.page;
}

}  // namespace
}  // namespace rh::scrape
