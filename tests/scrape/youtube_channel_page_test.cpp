// The channel pages tried for a profile name and the channel id read out of a page.
#include "scrape/youtube/channel_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "scrape/youtube_settings.h"

namespace rh::scrape {
namespace {

// The order of the pages matters, since whole vectors are compared. "chan" and "@chan" give the
// same pages, while "@@chan" keeps both signs in the handle pages and loses them under /c/ and
// /user/. A slash becomes %2F, so a name cannot add path segments. A segment of just ".." would
// mean the parent directory, so it is written %2E%2E there; "@.." has no such meaning and stays as
// it is.
TEST(YouTube, CandidatePagesEncodeTheNameAsOnePathSegment) {
  const std::string b = "https://www.youtube.com";
  struct {
    std::string profile;
    std::vector<std::string> pages;
  } cases[] = {
      {"chan",
       {b + "/@chan/videos?hl=en", b + "/@chan?hl=en", b + "/c/chan?hl=en",
        b + "/user/chan?hl=en"}},
      {"@chan",
       {b + "/@chan/videos?hl=en", b + "/@chan?hl=en", b + "/c/chan?hl=en",
        b + "/user/chan?hl=en"}},
      {"@@chan",
       {b + "/@@chan/videos?hl=en", b + "/@@chan?hl=en", b + "/c/chan?hl=en",
        b + "/user/chan?hl=en"}},
      {"a b/../c?x#y",
       {b + "/@a%20b%2F..%2Fc%3Fx%23y/videos?hl=en", b + "/@a%20b%2F..%2Fc%3Fx%23y?hl=en",
        b + "/c/a%20b%2F..%2Fc%3Fx%23y?hl=en", b + "/user/a%20b%2F..%2Fc%3Fx%23y?hl=en"}},
      {"..",
       {b + "/@../videos?hl=en", b + "/@..?hl=en", b + "/c/%2E%2E?hl=en",
        b + "/user/%2E%2E?hl=en"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(youtube_candidate_pages(youtube_settings(), c.profile), c.pages) << c.profile;
}

// A rejected value does not end the search, so a valid id further on is still found. In the link
// form the host counts, and the 32-byte id is refused, not cut down to a shorter one.
TEST(YouTube, ChannelIdOfAPage) {
  const std::string ok = "UCabcdefghij0123456789";  // 22 bytes
  struct {
    std::string page;
    std::optional<std::string> id;
  } cases[] = {
      {"<meta itemprop=\"channelId\" content=\"" + ok + "\">", ok},
      // 19 bytes, or not beginning with UC: the next occurrence or marker is read.
      {"<meta itemprop=\"channelId\" content=\"UC34567890123456789\">\"channelId\":\"UCshort\","
       "\"channelId\":\"" +
           ok + "\"",
       ok},
      {"\"channelId\":\"XXabcdefghij0123456789\",\"externalId\":\"" + ok + "\"", ok},
      // Characters outside the id's rule never reach an address.
      {"\"channelId\":\"UCabc/../../x?y=1&z\",\"browseId\":\"" + ok + "\"", ok},
      {"<a href=\"https://www.youtube.com/channel/" + ok + "/videos\">", ok},
      {"<a href=\"https://www.youtube.com/channel/UCabcdefghij01234567890123456789\">",
       std::nullopt},
      {"<a href=\"https://elsewhere.test/channel/" + ok + "\">", std::nullopt},
      {"\"channelId\":\"" + ok, std::nullopt},  // no closing quote
      {"nothing here", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(find_channel_id(youtube_settings(), c.page), c.id) << c.page;
  // Here the caller supplies the marker, and the id is read from right after it to the closing
  // quote.
  EXPECT_EQ(find_channel_id_after("\"x\":\"" + ok + "\"", "\"x\":\""), ok);
}

}  // namespace
}  // namespace rh::scrape
