// Age texts read as seconds.
#include "scrape/youtube/relative_age.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace rh::scrape {
namespace {

TEST(YouTube, RelativeAges) {
  struct {
    std::string text;
    std::uint64_t seconds;
  } cases[] = {
      {"2 weeks ago", 1209600},
      {"Streamed 5 hours ago", 18000},
      {"1 mo ago", 0},  // the unit word is too short
      {"3 DAYS AGO", 259200},
      {"1 day", 86400},
      {"1 second ago", 1},
      {"2 sec ago", 0},
      {"+7 minutes", 420},
      {"- 5 hours", 18000},  // a lone sign is no number
      {"-5 hours", 0},
      {"4 months", 10368000},
      {"1 year", 31536000},
      {"5", 0},
      {"", 0},
      {"5 parsecs ago 3 days", 0},                   // only the first number counts
      {"18446744073709551616 days 3 hours", 10800},  // too large: not a number
      {"99999999999 years", 99999999999ULL * 31536000ULL},
      {"999999999999999 years", UINT64_MAX},  // saturates
      {"12\u00a0hours", 43200},               // no-break space separates words
  };
  for (const auto& c : cases) EXPECT_EQ(relative_age_seconds(c.text), c.seconds) << c.text;
}

}  // namespace
}  // namespace rh::scrape
