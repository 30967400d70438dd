// Instagram post times: the post's own timestamp, the time inside its media id (or the
// shortcode that encodes the id) and the time of the scrape, in that order.
#include "scrape/instagram/post_time.h"

#include <gtest/gtest.h>

#include <limits>

#include "scrape/instagram/payload.h"

namespace rh::scrape::instagram {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kNow = 1'700'000'000;  // 2023-11-14T22:13:20Z
constexpr std::uint64_t kFirstIdOf2012 = 93'583'128'639'045'632ULL;
constexpr std::uint64_t kId2022 = 3'000'000'000'000'000'000ULL;  // 2022-12-24T02:11:30Z
// The id whose time is exactly one day after kNow: the latest an id may be.
constexpr std::uint64_t kIdOfNowPlusDay = 3'236'881'787'762'245'632ULL;

TEST(InstagramPostTime, Sources) {
  struct {
    const char* name;
    std::optional<std::uint64_t> taken_at, media_id;
    std::string shortcode;
    std::int64_t now;
    std::string iso, source;
  } cases[] = {
      {"own timestamp first", 1'600'000'000, kId2022, "CmiJBr2LAAA", kNow,
       "2020-09-13T12:26:40.000Z", "taken_at"},
      {"own timestamp past the clock", kMax / 2, {}, "", kNow, "", "taken_at"},
      {"zero timestamp is none", 0, kId2022, "", kNow, "2022-12-24T02:11:30.000Z", "media-id"},
      {"media id", {}, kId2022, "", kNow, "2022-12-24T02:11:30.000Z", "media-id"},
      {"first id of 2012", {}, kFirstIdOf2012, "", kNow, "2012-01-01T00:00:00.000Z", "media-id"},
      {"id before 2012", {}, kFirstIdOf2012 - 1, "", kNow, "2023-11-14T22:13:20.000Z", "now"},
      {"small id", {}, 42, "", kNow, "2023-11-14T22:13:20.000Z", "now"},
      {"id a day ahead", {}, kIdOfNowPlusDay, "", kNow, "2023-11-15T22:13:20.000Z", "media-id"},
      {"id past a day ahead",
       {},
       kIdOfNowPlusDay + (1000ULL << 23),
       "",
       kNow,
       "2023-11-14T22:13:20.000Z",
       "now"},
      {"largest id", {}, kMax, "", kNow, "2023-11-14T22:13:20.000Z", "now"},
      // A given id that fails is final: the shortcode is not tried.
      {"failed id hides shortcode", {}, 42, "CmiJBr2LAAA", kNow, "2023-11-14T22:13:20.000Z", "now"},
      {"shortcode", {}, {}, "CmiJBr2LAAA", kNow, "2022-12-24T02:11:30.000Z", "media-id"},
      {"shortcode of 12 characters",
       {},
       {},
       "ACmiJBr2LAAA",
       kNow,
       "2023-11-14T22:13:20.000Z",
       "now"},
      {"shortcode with a foreign character",
       {},
       {},
       "CmiJBr2L+AA",
       kNow,
       "2023-11-14T22:13:20.000Z",
       "now"},
      {"no shortcode", {}, {}, "", kNow, "2023-11-14T22:13:20.000Z", "now"},
      // A clock before 1970 still allows ids up to one day after the epoch, and reads as
      // the epoch itself.
      {"clock before 1970", {}, kId2022, "", -5, "1970-01-01T00:00:00.000Z", "now"},
      {"clock at its end", {}, kMax, "", std::numeric_limits<std::int64_t>::max(), "", "media-id"},
  };
  for (const auto& c : cases) {
    const PostTime time = instagram_post_time(c.taken_at, c.media_id, c.shortcode, c.now);
    EXPECT_EQ(time.source, c.source) << c.name;
    if (!c.iso.empty()) {
      EXPECT_EQ(time.iso, c.iso) << c.name;
    }
  }
}

TEST(InstagramPostTime, ClockOverloadReadsTheClock) {
  // Both forms agree on every source but "now", whose time only the clock knows.
  const PostTime taken = instagram_post_time(1'600'000'000, {}, "");
  EXPECT_EQ(taken.source, "taken_at");
  EXPECT_EQ(taken.iso, "2020-09-13T12:26:40.000Z");
  const PostTime now = instagram_post_time({}, {}, "");
  EXPECT_EQ(now.source, "now");
  EXPECT_GT(now.iso, "2024-01-01T00:00:00.000Z");
  EXPECT_EQ(now.iso.size(), 24u);
}

TEST(InstagramPostTime, DecodeShortcode) {
  struct {
    std::string shortcode;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"A", 0},
      {"_", 63},
      {"BA", 64},
      {"-", 62},
      {"9", 61},
      {"a", 26},
      {"CmiJBr2LAAA", kId2022},
      {"P__________", kMax},
      {"Q__________", std::nullopt},  // 65 bits
      {"___________", std::nullopt},
      {"AAAAAAAAAAAA", std::nullopt},  // 12 characters, even of value 0
      {"", std::nullopt},
      {"ab+c", std::nullopt},
      {"ab/c", std::nullopt},
      {"ab=", std::nullopt},
      {"é", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_shortcode(c.shortcode), c.value) << c.shortcode;
}

TEST(InstagramPostTime, ShortcodesOfMediaIdsReadBack) {
  EXPECT_EQ(shortcode_of_media_id(0), "A");
  EXPECT_EQ(shortcode_of_media_id(64), "BA");
  EXPECT_EQ(shortcode_of_media_id(kMax), "P__________");
  const std::uint64_t ids[] = {0, 63, 64, 4095, 4096, kFirstIdOf2012, kId2022, kMax - 1, kMax};
  for (std::uint64_t id : ids) EXPECT_EQ(decode_shortcode(shortcode_of_media_id(id)), id) << id;
}

}  // namespace
}  // namespace rh::scrape::instagram
