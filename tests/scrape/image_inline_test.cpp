/*
 * Checks the helpers behind inlined pictures on plain values, with no server involved. Base64
 * encoding and the choice of a MIME type supply the two parts of a data URL, and the request
 * headers belong to the fetch that comes before. The cases are independent of each other and share
 * no state.
 */
#include "scrape/client/image_inline.h"

#include <gtest/gtest.h>

namespace rh::scrape {
namespace {

TEST(ImageInline, Base64) {
  // Inputs of every length modulo three, so both paddings and none occur. The input with a zero
  // byte is given its length, since a plain literal would end there.
  struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00", 3), "//4A"},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& c : cases) EXPECT_EQ(base64_encode(c.in), c.out) << c.in;
  // 300 bytes are 100 groups of three, each giving four characters.
  EXPECT_EQ(base64_encode(std::string(300, 'a')).size(), 400u);
  EXPECT_EQ(base64_encode(std::string(kMaxInlineImageBytes, 'a')).size(), 10666668u);
}

TEST(ImageInline, MimeChoice) {
  // The declared type wins if it is well formed once spaces and parameters are removed. Otherwise
  // the address's extension decides, with its query ignored, and "image/jpeg" is the last resort.
  struct {
    std::string content_type, address, mime;
  } cases[] = {
      {"image/webp; charset=binary", "https://x/a", "image/webp"},
      {"  image/png  ", "https://x/a.jpg", "image/png"},
      {"video/mp4", "https://x/a", "video/mp4"},
      {"Image/PNG", "https://x/a", "image/jpeg"},  // the prefix is case-sensitive
      {"image/", "https://x/a.gif", "image/gif"},
      {"application/octet-stream", "https://x/a.png?x=1", "image/png"},
      {"application/octet-stream", "https://x/a", "image/jpeg"},
      {"", "https://x/A.WEBP", "image/webp"},
      {"", "https://x/a.mp4", "video/mp4"},
      {"", "https://x/a.heic", "image/heic"},
      {"", "https://x/a.png.webp", "image/png"},  // first match wins
      {"image/png\x01", "https://x/a.gif", "image/gif"},
      {"image/p\xc3\xa9", "https://x/a", "image/jpeg"},
      {"image/svg+xml", "https://x/a", "image/svg+xml"},
      {"image/x;base64,AAAA", "https://x/a", "image/x"},
      {"image/a,b", "https://x/a", "image/jpeg"},  // not a token: no smuggled data URL parts
      {"image/a b", "https://x/a", "image/jpeg"},
      {"image//x", "https://x/a", "image/jpeg"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(choose_image_mime(c.content_type, c.address), c.mime) << c.content_type;
}

TEST(ImageInline, RequestHeaders) {
  Headers h = image_request_headers("https://www.facebook.com/page");
  // Fatal, since the entries are then read by position.
  ASSERT_EQ(h.size(), 5u);
  EXPECT_EQ(h[0],
            (std::pair<std::string, std::string>{"Referer", "https://www.facebook.com/page"}));
  EXPECT_EQ(h[1].second, "image/avif,image/webp,image/apng,image/svg+xml,image/*,*/*;q=0.8");
  EXPECT_EQ(h[2], (std::pair<std::string, std::string>{"Sec-Fetch-Dest", "image"}));
  EXPECT_EQ(h[3], (std::pair<std::string, std::string>{"Sec-Fetch-Mode", "no-cors"}));
  EXPECT_EQ(h[4], (std::pair<std::string, std::string>{"Sec-Fetch-Site", "cross-site"}));
}

}  // namespace
}  // namespace rh::scrape
