// Instagram's profile documents are read in place with simdjson, and parsed whole into a
// Json when simdjson does not take them. Both readings must give the same posts, status
// and log on every document: those of the fixtures and documents that differ from them only
// where the two parsers could part ways (key order, repeated keys, escapes, surrogate
// pairs, bytes that are not UTF-8, nesting at the limit, numbers at and past 64 bits).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "scrape/instagram/payload.h"

namespace rh::scrape::instagram {
namespace {

constexpr std::string_view kSite = "https://ig.test";

struct Reading {
  std::optional<ScrapeOutcome> outcome;
  std::string out, err;
};

// A post made at "now" has the clock's time, in its post and its log line; both are left
// out of the comparison.
std::string steady_log(const std::string& log) {
  static const std::regex now_time("source=now -> [^\n]*");
  return std::regex_replace(log, now_time, "source=now");
}

Json steady_posts(const ScrapeOutcome& outcome) {
  Json posts = Json::array();
  for (ScrapedPost post : outcome.posts) {
    if (post.value("tsUnknown", false)) post.erase("publishedAt");
    posts.push_back(std::move(post));
  }
  return posts;
}

template <typename Read>
Reading read_with(Read read) {
  Reading r;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  r.outcome = read();
  r.out = steady_log(testing::internal::GetCapturedStdout());
  r.err = steady_log(testing::internal::GetCapturedStderr());
  return r;
}

// Checks that the readings agree on `text`, and that simdjson takes it or not as expected.
void expect_agreement(const std::string& name, std::string_view text, bool in_place,
                      std::string_view user = "lib") {
  const Reading fast =
      read_with([&] { return parse_instagram_payload_in_place(text, user, kSite); });
  const Reading whole =
      read_with([&] { return std::optional(parse_instagram_payload_whole(text, user, kSite)); });
  const Reading chosen =
      read_with([&] { return std::optional(parse_instagram_payload(text, user, kSite)); });
  ASSERT_EQ(fast.outcome.has_value(), in_place) << name;
  const Reading& expected = in_place ? fast : whole;
  for (const Reading* r : {&whole, &chosen}) {
    EXPECT_EQ(r->outcome->status, expected.outcome->status) << name;
    EXPECT_EQ(steady_posts(*r->outcome), steady_posts(*expected.outcome)) << name;
    EXPECT_EQ(r->out, expected.out) << name;
    EXPECT_EQ(r->err, expected.err) << name;
  }
  if (!in_place) {
    EXPECT_EQ(fast.out, "") << name;  // a document not taken leaves no trace
    EXPECT_EQ(fast.err, "") << name;
  }
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string repeated(std::string_view part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

TEST(InstagramReadings, AgreeOnTheFixtures) {
  const std::filesystem::path seeds =
      std::filesystem::path(RH_FIXTURES_DIR) / ".." / ".." / "fuzz" / "seeds" / "instagram";
  int documents = 0;
  for (const char* name : {"user.json", "timeline.json"}) {
    const std::string text = read_file(seeds / name);
    ASSERT_FALSE(text.empty()) << name;
    expect_agreement(name, text, true, "someone");
    ++documents;
  }
  // Pages and the window's answer are no profile documents; both readings say so alike.
  expect_agreement("answer.json", read_file(seeds / "answer.json"), true, "someone");
  for (const auto& page : std::filesystem::directory_iterator(
           std::filesystem::path(RH_FIXTURES_DIR) / "instagram_view"))
    expect_agreement(page.path().filename(), read_file(page.path()), false, "someone");
  EXPECT_EQ(documents, 2);
}

TEST(InstagramReadings, AgreeOnTrickyDocuments) {
  // A timeline document around `data_members`, with `node` as its only edge's node.
  const auto timeline = [](const std::string& node, const std::string& data_members = "") {
    return R"({"data":{)" + data_members + R"("polaris_timeline_connection":{"edges":[{"node":)" +
           node + "}]}}}";
  };
  const auto user = [](const std::string& node, const std::string& user_members = "") {
    return R"({"data":{"user":{)" + user_members +
           R"("edge_owner_to_timeline_media":{"edges":[{"node":)" + node + "}]}}}}";
  };
  const std::string avatar = R"("username":"lib","profile_pic_url":"https://a/lib.jpg")";
  std::string many_edges;
  for (int i = 0; i < 25; ++i) {
    const std::string n = std::to_string(i);
    many_edges += std::string(i ? "," : "") + R"({"node":{"code":"C)" + n + R"(","taken_at":)" +
                  std::to_string(1'600'000'000 + i) + R"(,"user":{"username":"u)" + n + R"("}}})";
  }
  const std::string long_caption = repeated("caf\\u00e9 \\ud83d\\ude00 ", 400);

  struct {
    const char* name;
    std::string text;
    bool in_place;  // whether simdjson takes the document
  } cases[] = {
      // Members out of key order and keys repeated: the last of a key counts, members are
      // searched in key order.
      {"repeated keys in a node", timeline(R"({"code":"First","taken_at":1,"code":"Second"})"),
       true},
      {"repeated private flag",
       user(R"({"shortcode":"S1"})", R"("is_private":true,"is_private":false,)"), true},
      {"repeated private flag, true last",
       user(R"({"shortcode":"S1"})", R"("is_private":false,"is_private":true,)"), true},
      {"nested flag overwritten",
       timeline(R"({"code":"C1"})", R"("x":{"is_private":true},"x":{"is_private":false},)"), true},
      {"repeated data, user form last",
       R"({"data":{"polaris_timeline_connection":{"edges":[{"node":{"code":"T1"}}]}},)"
       R"("data":{"user":{"edge_owner_to_timeline_media":{"edges":[{"node":{"shortcode":"U1"}}]}}}})",
       true},
      {"repeated connections",
       timeline(
           R"({"code":"C1"})",
           R"("xdt_api__v1__feed__user_timeline_graphql_connection":{"edges":[{"node":{"code":"F1"}}]},)"
           R"("polaris_timeline_connection":{"edges":"none"},)"),
       true},
      {"avatar in key order",
       R"({"zz":{)" + avatar +
           R"(},"aa":[{"username":"LIB","profile_pic_url_hd":"https://a/hd"}],)" +
           timeline(R"({"code":"C1"})").substr(1),
       true},
      {"avatar only under an overwritten key",
       R"({"p":{)" + avatar + R"(},"p":{"username":"other"},)" +
           timeline(R"({"code":"C1"})").substr(1),
       true},
      {"avatar keys above ASCII sort last",
       R"({"\u00e9":{"username":"lib","profile_pic_url":"https://a/e"},"z":{)" + avatar + "},\"" +
           timeline(R"({"code":"C1"})").substr(2),
       true},
      {"avatar repeated in one object",
       timeline(
           R"({"code":"C1","user":{"username":"x","username":"lib","profile_pic_url":"https://a/1",)"
           R"("profile_pic_url":"ftp://a/2","profile_pic_url_hd":7}})"),
       true},
      {"many edges, avatar past the tenth",
       R"({"data":{"polaris_timeline_connection":{"edges":[)" + many_edges +
           R"(,{"node":{"code":"Last","user":{)" + avatar + "}}}]}}}",
       true},

      // Escapes: in keys and values, surrogate pairs and lone surrogates.
      {"escaped keys",
       R"({"d\u0061ta":{"us\u0065r":{"edge_owner_to_timeline_media":{"edges":[{"node":)"
       R"({"shortc\u006fde":"Esc1","display_url":"https:\/\/i\/1.jpg","is_video":true}}]}}}})",
       true},
      {"escaped values",
       user(
           R"({"shortcode":"Q\"1\\","taken_at_timestamp":"1600000000",)"
           R"("edge_media_to_caption":{"edges":[{"node":{"text":"tab\tnew\nline \u0000 \u00e9\u20ac"}}]}})"),
       true},
      {"surrogate pairs",
       timeline(R"({"code":"C\ud83d\ude00","caption":{"text":"\ud83d\ude00\udbff\udfff"}})"), true},
      {"lone high surrogate", timeline(R"({"code":"C1","caption":{"text":"\ud83d"}})"), false},
      {"lone low surrogate", timeline(R"({"code":"C1","caption":{"text":"\ude00x"}})"), false},
      {"high surrogate before a letter escape",
       timeline(R"({"code":"C1","caption":{"text":"\ud83d\u0041"}})"), false},
      {"escaped NUL in the user name",
       timeline(R"({"code":"C1","user":{"username":"li\u0000b",)"
                R"("profile_pic_url":"https://a/nul"}})"),
       true},
      {"long caption cut", timeline(R"({"code":"C1","caption":{"text":")" + long_caption + "\"}}"),
       true},

      // Bytes that are not UTF-8 read as U+FFFD; the avatar key count is of the bytes as sent.
      {"not UTF-8 in a caption",
       timeline("{\"code\":\"C1\",\"caption\":{\"text\":\"caf\xe9 \xff\xfe\"}}",
                "\"profile_pic_url\":\"\xc0\xaf\","),
       true},
      {"not UTF-8 in a key", timeline("{\"code\":\"C1\",\"\xed\xa0\x80\":1}"), true},
      {"not UTF-8 outside strings", timeline(R"({"code":"C1"})") + "\xff", false},
      {"control character in a text", timeline("{\"code\":\"C\x01\"}"), false},

      // Nesting: simdjson refuses an object's scalar at the limit, which the Json reading
      // takes; both refuse anything deeper.
      {"arrays at the limit",
       timeline(R"({"code":"C1"})",
                R"("deep":)" + std::string(510, '[') + std::string(510, ']') + ","),
       true},
      {"objects at the limit",
       timeline(R"({"code":"C1"})",
                R"("deep":)" + repeated(R"({"x":)", 510) + "1" + std::string(510, '}') + ","),
       false},
      {"arrays past the limit",
       timeline(R"({"code":"C1"})",
                R"("deep":)" + std::string(511, '[') + std::string(511, ']') + ","),
       false},

      // Numbers: signs, fractions, exponents and 64 bits.
      {"largest media id", timeline(R"({"pk":18446744073709551615,"media_type":2})"), true},
      {"media id past 64 bits",
       timeline(R"({"pk":18446744073709551616,"id":"POLARIS_42","media_type":2})"), false},
      {"negative zero", timeline(R"({"pk":-0,"taken_at":-0})"), true},
      {"fractions and exponents",
       timeline(R"({"code":"C1","media_type":2.0,"taken_at":1.6e9,"pk":1e2})"), true},
      {"negative numbers", timeline(R"({"code":"C1","media_type":-2,"taken_at":-1600000000})"),
       true},
      {"number too large for a double", timeline(R"({"code":"C1","taken_at":1e400})"), false},
      {"widths of every kind",
       timeline(
           R"({"code":"C1","media_type":2,"video_versions":[{"width":-1,"url":"https://v/neg"},)"
           R"({"width":1e3,"url":"https://v/exp"},{"width":9223372036854775808,"url":"https://v/big"},)"
           R"({"width":"999999","url":"https://v/text"}]})"),
       true},

      // Documents that are not what they should be.
      {"empty", "", false},
      {"white space", " \t\r\n", false},
      {"null", "null", true},
      {"an array", R"([{"data":{"user":{}}}])", true},
      {"a text", R"("data")", true},
      {"byte-order mark", "\xef\xbb\xbf" + timeline(R"({"code":"C1"})"), false},
      {"trailing text", timeline(R"({"code":"C1"})") + " x", false},
      {"trailing NUL", timeline(R"({"code":"C1"})") + std::string(1, '\0'), false},
      {"trailing white space", timeline(R"({"code":"C1"})") + " \n", true},
      {"unclosed", timeline(R"({"code":"C1"})").substr(1), false},
      {"trailing comma", timeline(R"({"code":"C1",})"), false},
      {"bad literal", timeline(R"({"code":"C1","is_video":tru})"), false},
      {"single quotes", timeline(R"({'code':'C1'})"), false},
  };
  for (const auto& c : cases) expect_agreement(c.name, c.text, c.in_place);
}

}  // namespace
}  // namespace rh::scrape::instagram
