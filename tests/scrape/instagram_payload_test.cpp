// Instagram's profile documents, user form and timeline form, read into posts: statuses,
// node fields, captions, edge limits, the profile picture and input that is not what it
// should be.
#include "scrape/instagram/payload.h"

#include <gtest/gtest.h>

#include "scrape/instagram/post_time.h"

namespace rh::scrape::instagram {
namespace {

constexpr std::string_view kSite = "https://ig.test";
constexpr const char* kTimeline = "polaris_timeline_connection";
constexpr const char* kFeed = "xdt_api__v1__feed__user_timeline_graphql_connection";
// Used below as a number, as text after "POLARIS_" and as the shortcode "CmiJBr2LAAA", which is
// the same value in base-64 digits with "A" as zero. Each form must lead to kIso2022.
constexpr std::uint64_t kId2022 = 3'000'000'000'000'000'000ULL;  // 2022-12-24T02:11:30Z
constexpr const char* kIso2022 = "2022-12-24T02:11:30.000Z";

struct Parsed {
  ScrapeOutcome outcome;
  std::string out, err;
};

// Parses with both streams captured, since the parser explains its decisions in log lines that the
// tests compare. The default user "lib" is where the "ig-lib-" in the expected post ids comes
// from.
Parsed parse(std::string_view text, std::string_view user = "lib") {
  Parsed p;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  p.outcome = parse_instagram_payload(text, user, kSite);
  p.out = testing::internal::GetCapturedStdout();
  p.err = testing::internal::GetCapturedStderr();
  return p;
}

// Writes the document out as text first, so that it takes the same road through the JSON reader as
// a fetched answer.
Parsed parse_doc(const Json& doc, std::string_view user = "lib") {
  return parse(to_json_text(doc), user);
}

// The newline ties the match to the end of a line: "edges count: 1" does not match a log that says
// "edges count: 10". The start is left open, so a line may have other text before it.
bool has_line(const std::string& log, const std::string& line) {
  return log.find(line + "\n") != std::string::npos;
}

Json edges_of(const std::vector<Json>& nodes) {
  Json edges = Json::array();
  for (const Json& node : nodes) edges.push_back({{"node", node}});
  return edges;
}

// Members passed in `user` stay beside the edges, which lets a case add a flag or an owner to the
// user object.
Json user_doc(const Json& edges, Json user = Json::object()) {
  user["edge_owner_to_timeline_media"] = {{"edges", edges}};
  return {{"data", {{"user", user}}}};
}

// `data` may already hold members, even another connection, and `key` names the one that receives
// the edges. That is how a case builds a document with a broken first connection and a good second
// one.
Json timeline_doc(const Json& edges, Json data = Json::object(), const char* key = kTimeline) {
  data[key] = {{"edges", edges}};
  return {{"data", data}};
}

// A node of either form with only its code and a time, enough to make a post.
Json user_node(const std::string& code) {
  // 1,600,000,000 seconds is 2020-09-13T12:26:40Z. With a time given, the post does not depend on
  // the clock.
  return {{"shortcode", code}, {"taken_at_timestamp", 1'600'000'000}};
}
Json timeline_node(const std::string& code) {
  return {{"code", code}, {"taken_at", 1'600'000'000}};
}

// Nesting of `levels` objects around `inner`: {"x":{"x":...inner...}}.
Json nested(const Json& inner, int levels) {
  // Zero levels give `inner` itself, so `levels` is also the depth at which `inner` lies below the
  // root.
  Json value = inner;
  for (int i = 0; i < levels; ++i) value = Json{{"x", std::move(value)}};
  return value;
}

// Unreadable text is Ok with no posts, not NotFound: NotFound is kept for readable documents whose
// user is missing or null. A user of the wrong type counts as a public one without edges. Only a
// flag that is the boolean true makes a profile private, and its posts are then not read.
TEST(InstagramPayload, Statuses) {
  const Json post = edges_of({timeline_node("C0de1")});
  // A case names the one log line that tells its branch from others with the same status and
  // count. Several cases are Ok with no posts, and only the line shows why. An empty field means
  // that nothing is checked on that stream.
  struct {
    const char* name;
    std::string text;
    ScrapeStatus status;
    std::size_t posts;
    std::string out_line, err_line;
  } cases[] = {
      {"not JSON", "<html>", ScrapeStatus::Ok, 0, "", "[RH IG] API JSON parse error: "},
      {"cut short", R"({"data":{"user":)", ScrapeStatus::Ok, 0, "",
       "[RH IG] API JSON parse error: "},
      {"root an array", R"([{"data":{"user":{}}}])", ScrapeStatus::NotFound, 0, "",
       "[RH IG] API: data.user missing/null → not_found"},
      {"root a text", R"("data")", ScrapeStatus::NotFound, 0, "",
       "[RH IG] API: data.user missing/null → not_found"},
      {"no data", "{}", ScrapeStatus::NotFound, 0, "",
       "[RH IG] API: data.user missing/null → not_found"},
      {"data null", R"({"data":null})", ScrapeStatus::NotFound, 0, "",
       "[RH IG] API: data.user missing/null → not_found"},
      {"user missing", R"({"data":{}})", ScrapeStatus::NotFound, 0, "",
       "[RH IG] API: data.user missing/null → not_found"},
      {"user null", R"({"data":{"user":null}})", ScrapeStatus::NotFound, 0, "",
       "[RH IG] API: data.user missing/null → not_found"},
      {"private user", R"({"data":{"user":{"is_private":true}}})", ScrapeStatus::Private, 0,
       "[RH IG] API: is_private=true → classified as private", ""},
      {"public user without edges", R"({"data":{"user":{"is_private":false}}})", ScrapeStatus::Ok,
       0, "", "[RH IG] API: edges missing for public user → ok with empty"},
      {"user a text", R"({"data":{"user":"lib"}})", ScrapeStatus::Ok, 0, "",
       "[RH IG] API: edges missing for public user → ok with empty"},
      {"edges an object", R"({"data":{"user":{"edge_owner_to_timeline_media":{"edges":{}}}}})",
       ScrapeStatus::Ok, 0, "", "[RH IG] API: edges missing for public user → ok with empty"},
      {"private flag a text", R"({"data":{"user":{"is_private":"true"}}})", ScrapeStatus::Ok, 0, "",
       "[RH IG] API: edges missing for public user → ok with empty"},
      // Only the user object's own flag counts in the user form.
      {"user form, nested flag",
       to_json_text(user_doc(edges_of({user_node("C0de1")}), {{"owner", {{"is_private", true}}}})),
       ScrapeStatus::Ok, 1, "[RH IG] API edges count: 1", ""},
      {"timeline", to_json_text(timeline_doc(post)), ScrapeStatus::Ok, 1,
       "[RH IG POLARIS] edges count: 1", ""},
      {"timeline, other connection name", to_json_text(timeline_doc(post, {}, kFeed)),
       ScrapeStatus::Ok, 1, "[RH IG POLARIS] edges count: 1", ""},
      // The first connection present is the only one read.
      {"timeline, first connection broken",
       to_json_text(timeline_doc(post, {{kTimeline, {{"edges", "none"}}}}, kFeed)),
       ScrapeStatus::Ok, 0, "", "[RH IG POLARIS] no timeline edges → ok with empty"},
      {"timeline, connection null", R"({"data":{"polaris_timeline_connection":null}})",
       ScrapeStatus::Ok, 0, "", "[RH IG POLARIS] no timeline edges → ok with empty"},
      // The private flag is looked for down to two levels below "data", never in arrays.
      {"timeline, own flag", to_json_text(timeline_doc(post, {{"is_private", true}})),
       ScrapeStatus::Private, 0, "[RH IG POLARIS] is_private=true → classified as private", ""},
      {"timeline, flag two levels down",
       to_json_text(timeline_doc(post, {{"x", {{"y", {{"is_private", true}}}}}})),
       ScrapeStatus::Private, 0, "[RH IG POLARIS] is_private=true → classified as private", ""},
      {"timeline, flag three levels down",
       to_json_text(timeline_doc(post, {{"x", {{"y", {{"z", {{"is_private", true}}}}}}}})),
       ScrapeStatus::Ok, 1, "[RH IG POLARIS] edges count: 1", ""},
      {"timeline, flag in an array",
       to_json_text(timeline_doc(post, {{"x", Json::array({{{"is_private", true}}})}})),
       ScrapeStatus::Ok, 1, "[RH IG POLARIS] edges count: 1", ""},
      {"timeline, flag false", to_json_text(timeline_doc(post, {{"x", {{"is_private", false}}}})),
       ScrapeStatus::Ok, 1, "[RH IG POLARIS] edges count: 1", ""},
  };
  for (const auto& c : cases) {
    const Parsed p = parse(c.text);
    EXPECT_EQ(p.outcome.status, c.status) << c.name;
    EXPECT_EQ(p.outcome.posts.size(), c.posts) << c.name;
    if (!c.out_line.empty()) {
      EXPECT_TRUE(has_line(p.out, c.out_line)) << c.name << "\n" << p.out;
    }
    // Matched as a part of the output and not as a whole line, because the parse error line goes
    // on with a message after the colon.
    if (!c.err_line.empty()) {
      EXPECT_NE(p.err.find(c.err_line), std::string::npos) << c.name << "\n" << p.err;
    }
    // Every outcome ends in the avatar step.
    EXPECT_TRUE(
        has_line(p.out, "[RH AVATAR] Instagram lib parsed posts=" + std::to_string(c.posts)))
        << c.name << "\n"
        << p.out;
  }
}

// The second argument is the depth already reached, and depth 2 is the last one examined. One
// level of nesting started at 1 puts the flag at depth 2, where it is found; started at 2 it lies
// at depth 3 and is not. An array or a bare true gives nothing, even at the top.
TEST(InstagramPayload, PrivateFlagDepthArgument) {
  const Json own = {{"is_private", true}};
  EXPECT_TRUE(has_private_flag(own, 2));
  EXPECT_FALSE(has_private_flag(own, 3));
  EXPECT_TRUE(has_private_flag(nested(own, 1), 1));
  EXPECT_FALSE(has_private_flag(nested(own, 1), 2));
  EXPECT_FALSE(has_private_flag(Json::array({own})));
  EXPECT_FALSE(has_private_flag(Json(true)));
}

// "pk" is tried first, as a non-negative integer or as digits with at most one leading plus. "id"
// counts only as a text, with or without the "POLARIS_" prefix. The largest value taken is
// 18446744073709551615, which fills 64 bits; one more overflows and is passed over like any other
// unusable "pk".
TEST(InstagramPayload, MediaIds) {
  struct {
    const char* node;
    // Zero is a real id, so absence needs the empty optional and cannot be told by a value of 0.
    std::optional<std::uint64_t> id;
  } cases[] = {
      {R"({"pk":42})", 42},
      {R"({"pk":0})", 0},
      {R"({"pk":"42"})", 42},
      {R"({"pk":"+42"})", 42},
      {R"({"pk":"0042"})", 42},
      {R"({"pk":18446744073709551615})", 18446744073709551615ULL},
      {R"({"pk":"18446744073709551615"})", 18446744073709551615ULL},
      {R"({"id":"POLARIS_42"})", 42},
      {R"({"id":"POLARIS_+42"})", 42},
      {R"({"id":"42"})", 42},
      {R"({"id":"42_17841400000000000"})", std::nullopt},  // a post's id with its owner
      {R"({"id":"POLARIS_"})", std::nullopt},
      {R"({"id":"POLARIS"})", std::nullopt},
      {R"({"id":42})", std::nullopt},
      // An unusable "pk" leaves the word to "id".
      {R"({"pk":-1,"id":"7"})", 7},
      {R"({"pk":42.0,"id":"7"})", 7},
      {R"({"pk":"18446744073709551616","id":"7"})", 7},
      {R"({"pk":"+","id":"7"})", 7},
      {R"({"pk":"","id":"7"})", 7},
      {R"({"pk":"-4","id":"7"})", 7},
      {R"({"pk":"4 2","id":"7"})", 7},
      {R"({"pk":" 42","id":"7"})", 7},
      {R"({"pk":"++42","id":"7"})", 7},
      {R"({"pk":true,"id":"7"})", 7},
      {R"({"pk":null})", std::nullopt},
      {R"({})", std::nullopt},
      {R"([{"pk":42}])", std::nullopt},
      {R"("42")", std::nullopt},
  };
  // The nodes are written as JSON text so that the reader decides the number types: 42 arrives as
  // an integer, 42.0 as a floating-point number that is refused.
  for (const auto& c : cases) EXPECT_EQ(media_id_of(Json::parse(c.node)), c.id) << c.node;
}

// The widest element wins, and the later one among equals: widths 640, 640 and 480 give index 1.
// In a list where no element has a usable width all count as 0, so the last one is taken, index 4
// of five. Only an empty list or a value that is no array gives none.
TEST(InstagramPayload, WidestVersions) {
  struct {
    const char* versions;
    int widest;  // index, or -1 for none
  } cases[] = {
      {R"([])", -1},
      {R"({"width":640})", -1},
      {R"([{"width":640,"url":"a"},{"width":640,"url":"b"},{"width":480,"url":"c"}])", 1},
      {R"([{"width":100},{"width":900},{"width":300}])", 1},
      {R"([{"width":100}])", 0},
      // Widths that are not non-negative integers count as 0, as do elements that are
      // not objects; the later element wins among them.
      {R"([{"width":-5},{"width":"900"},{"width":1500.0},7,{}])", 4},
      {R"([{"width":1},{"width":-5},{"width":"900"}])", 0},
      {R"([{"width":18446744073709551615},{"width":100}])", 0},
  };
  for (const auto& c : cases) {
    const Json versions = Json::parse(c.versions);
    const Json* widest = widest_video_version(versions);
    if (c.widest < 0) {
      EXPECT_EQ(widest, nullptr) << c.versions;
    } else {
      // Compares addresses, not contents: the result points into the array that was passed in, so
      // it is valid only while that array lives and stays unchanged.
      EXPECT_EQ(widest, &versions[static_cast<std::size_t>(c.widest)]) << c.versions;
    }
  }
}

// The two sources of a picture are read separately, and each case shows that one does not fill in
// for the other. An empty "display_uri" is still an answer, the empty text, while one of the wrong
// type is none. Candidates follow the same rule as video versions, so of two at 1080 the later is
// taken.
TEST(InstagramPayload, NodeImages) {
  struct {
    const char* node;
    std::optional<std::string> display_uri, candidate;
  } cases[] = {
      {R"({"display_uri":"https://d"})", "https://d", std::nullopt},
      {R"({"display_uri":""})", "", std::nullopt},
      {R"({"display_uri":7})", std::nullopt, std::nullopt},
      {R"({"image_versions2":{"candidates":[{"width":320,"url":"https://s"},
          {"width":1080,"url":"https://l"},{"width":1080,"url":"https://l2"}]}})",
       std::nullopt, "https://l2"},
      // The widest candidate without an address gives none; a narrower one is not tried.
      {R"({"image_versions2":{"candidates":[{"width":320,"url":"https://s"},{"width":1080}]}})",
       std::nullopt, std::nullopt},
      {R"({"image_versions2":{"candidates":[]}})", std::nullopt, std::nullopt},
      {R"({"image_versions2":{"candidates":{"url":"https://s"}}})", std::nullopt, std::nullopt},
      {R"({"image_versions2":[{"candidates":[{"url":"https://s"}]}]})", std::nullopt, std::nullopt},
      {R"([{"display_uri":"https://d"}])", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const Json node = Json::parse(c.node);
    EXPECT_EQ(display_uri_of(node), c.display_uri) << c.node;
    EXPECT_EQ(widest_candidate_url(node), c.candidate) << c.node;
  }
}

TEST(InstagramPayload, FindProfileAvatar) {
  struct {
    const char* name;
    Json doc;
    std::string user;
    std::optional<std::string> avatar;
  } cases[] = {
      {"high definition first",
       {{"username", "lib"},
        {"profile_pic_url_hd", "https://hd"},
        {"profile_pic_url", "https://sd"}},
       "lib",
       "https://hd"},
      {"then the plain one",
       {{"username", "lib"}, {"profile_pic_url_hd", "ftp://hd"}, {"profile_pic_url", "https://sd"}},
       "lib",
       "https://sd"},
      {"ASCII case ignored",
       {{"username", "The_Lib.2"}, {"profile_pic_url", "https://a"}},
       "tHE_lIB.2",
       "https://a"},
      {"other letters keep their case",
       {{"username", "BÉLA"}, {"profile_pic_url", "https://a"}},
       "bÉla",
       "https://a"},
      {"other letters compared exactly",
       {{"username", "BÉLA"}, {"profile_pic_url", "https://a"}},
       "béla",
       std::nullopt},
      {"another user",
       {{"username", "lib2"}, {"profile_pic_url", "https://a"}},
       "lib",
       std::nullopt},
      {"no username", {{"profile_pic_url", "https://a"}}, "lib", std::nullopt},
      {"username not a text",
       {{"username", 7}, {"profile_pic_url", "https://a"}},
       "7",
       std::nullopt},
      {"address not a text", {{"username", "lib"}, {"profile_pic_url", 7}}, "lib", std::nullopt},
      // A match without an address goes on into its own members.
      {"match without address",
       {{"username", "lib"},
        {"profile_pic_url", "data:x"},
        {"z", {{"username", "LIB"}, {"profile_pic_url", "https://inner"}}}},
       "lib",
       "https://inner"},
      // Members in ascending key order, arrays in order.
      {"key order",
       {{"b", {{"username", "lib"}, {"profile_pic_url", "https://b"}}},
        {"a", {{"username", "lib"}, {"profile_pic_url", "https://a"}}}},
       "lib",
       "https://a"},
      {"array order",
       {{"users", Json::array({{{"username", "x"}, {"profile_pic_url", "https://x"}},
                               {{"username", "lib"}, {"profile_pic_url", "https://1"}},
                               {{"username", "lib"}, {"profile_pic_url", "https://2"}}})}},
       "lib",
       "https://1"},
      {"depth 30", nested({{"username", "lib"}, {"profile_pic_url", "https://deep"}}, 30), "lib",
       "https://deep"},
      {"depth 31", nested({{"username", "lib"}, {"profile_pic_url", "https://deep"}}, 31), "lib",
       std::nullopt},
  };
  // The user name is an argument and need not be in lower case: case folding applies to both
  // sides, but to ASCII letters only.
  for (const auto& c : cases) EXPECT_EQ(find_profile_avatar(c.doc, c.user), c.avatar) << c.name;
}

// One document takes the timeline form through its fallbacks: code from the media id, time from
// the id, picture from candidates or carousel. The connection decides the form, so the "user"
// object beside it is not read for posts and serves only the avatar search.
TEST(InstagramPayload, TimelineDocument) {
  // Seven edges, of which positions 3, 4 and 5 are skipped. The log numbers posts by edge position
  // while the result is packed, so the edge at position 6 is posts[3]. Inserting or removing an
  // edge shifts both sets of numbers below.
  const Json doc = timeline_doc(
      Json::array({
          // A video: the widest version (the later of two equal ones) and the display image.
          {{"node",
            {{"code", "Vid30"},
             {"pk", "3000000000000000000"},
             {"media_type", 2},
             {"taken_at", "+1600000000"},
             {"video_versions", Json::array({{{"width", 640}, {"url", "https://v/640a"}},
                                             {{"width", 640}, {"url", "https://v/640b"}},
                                             {{"width", 480}, {"url", "https://v/480"}}})},
             {"display_uri", "https://i/vid"},
             {"caption", {{"text", "A video \"quoted\""}}}}}},
          // No code: the code comes from pk (0 is "A"); no time but the id, which is too
          // small to hold one.
          {{"node",
            {{"pk", 0},
             {"image_versions2",
              {{"candidates", Json::array({{{"width", 150}, {"url", "https://i/150"}},
                                           {{"width", 1080}, {"url", "https://i/1080"}}})}}}}}},
          // An empty code, an id with its prefix, a carousel's first image, a caption of
          // the wrong type and the time from the id.
          {{"node",
            {{"code", ""},
             {"id", "POLARIS_3000000000000000000"},
             {"taken_at", 0},
             {"caption", {{"text", 5}}},
             {"carousel_media", Json::array({{{"display_uri", "https://i/c1"}},
                                             {{"display_uri", "https://i/c2"}}})}}}},
          // Skipped: no code and no media id; not an object; no node.
          {{"node", {{"id", 3000000000000000000ULL}, {"display_uri", "https://skip"}}}},
          "edge",
          {{"nodes", {{"code", "Skip"}}}},
          // A video without usable versions or image; a caption that is null.
          {{"node",
            {{"code", "NoMedia"},
             {"pk", kId2022},
             {"media_type", 2},
             {"video_versions", Json::array()},
             {"caption", nullptr}}}},
      }),
      {{"user", {{"username", "lib"}, {"profile_pic_url", "https://avatar/lib.jpg"}}}});

  const Parsed p = parse_doc(doc);
  EXPECT_EQ(p.outcome.status, ScrapeStatus::Ok);
  // Fatal, because the four posts are read by index from here on.
  ASSERT_EQ(p.outcome.posts.size(), 4u) << p.out;
  // The whole object is compared, so an added or missing member fails too. As the post is a video,
  // its display image goes to "videoThumbUrl" and "imageUrl" stays null. The time was given as the
  // text "+1600000000" and is read like the number.
  EXPECT_EQ(p.outcome.posts[0], (Json{{"id", "ig-lib-Vid30"},
                                      {"body", "A video \"quoted\""},
                                      {"imageUrl", nullptr},
                                      {"videoThumbUrl", "https://i/vid"},
                                      {"videoUrl", "https://v/640b"},
                                      {"permalink", "https://ig.test/p/Vid30/"},
                                      {"publishedAt", "2020-09-13T12:26:40.000Z"},
                                      {"tsUnknown", false},
                                      {"authorAvatar", "https://avatar/lib.jpg"}}));
  EXPECT_EQ(p.outcome.posts[1]["id"], "ig-lib-A");
  EXPECT_EQ(p.outcome.posts[1]["permalink"], "https://ig.test/p/A/");
  EXPECT_EQ(p.outcome.posts[1]["body"], "");
  EXPECT_EQ(p.outcome.posts[1]["imageUrl"], "https://i/1080");
  EXPECT_EQ(p.outcome.posts[1]["videoThumbUrl"], nullptr);
  EXPECT_EQ(p.outcome.posts[1]["videoUrl"], nullptr);
  // The post carries the present time in this case, so the flag is checked and the value of
  // "publishedAt" is not.
  EXPECT_EQ(p.outcome.posts[1]["tsUnknown"], true);

  // The edge's own code is empty, so the expected one is computed from the id. Its "taken_at" of 0
  // counts as no time, which is why the id supplies the date as well.
  const std::string id_code = shortcode_of_media_id(kId2022);
  EXPECT_EQ(p.outcome.posts[2]["id"], "ig-lib-" + id_code);
  EXPECT_EQ(p.outcome.posts[2]["imageUrl"], "https://i/c1");
  EXPECT_EQ(p.outcome.posts[2]["body"], "");
  EXPECT_EQ(p.outcome.posts[2]["publishedAt"], kIso2022);
  EXPECT_EQ(p.outcome.posts[2]["tsUnknown"], false);

  // A node with a code still uses its "pk" for the time when "taken_at" is missing. All three
  // addresses are present as null, not left out.
  EXPECT_EQ(p.outcome.posts[3]["id"], "ig-lib-NoMedia");
  EXPECT_EQ(p.outcome.posts[3]["imageUrl"], nullptr);
  EXPECT_EQ(p.outcome.posts[3]["videoThumbUrl"], nullptr);
  EXPECT_EQ(p.outcome.posts[3]["videoUrl"], nullptr);
  EXPECT_EQ(p.outcome.posts[3]["publishedAt"], kIso2022);
  for (const ScrapedPost& post : p.outcome.posts)
    EXPECT_EQ(post["authorAvatar"], "https://avatar/lib.jpg");

  // The lines show defaults and sources that the posts do not: a node without "media_type" is
  // logged as type 1, and each time names the field it came from. The edge count includes the
  // skipped edges.
  for (const std::string& line : {
           std::string("[RH IG POLARIS] edges count: 7"),
           std::string("[RH IG POLARIS] post[0] code=Vid30 media_type=2 has_image=true "
                       "has_video=true"),
           std::string("[RH IG TS] code=Vid30 source=taken_at -> 2020-09-13T12:26:40.000Z"),
           std::string(
               "[RH IG POLARIS] post[1] code=A media_type=1 has_image=true has_video=false"),
           std::string("[RH IG POLARIS] post[2] code=" + id_code +
                       " media_type=1 has_image=true has_video=false"),
           "[RH IG TS] code=" + id_code + " source=media-id -> " + kIso2022,
           std::string("[RH IG POLARIS] post[6] code=NoMedia media_type=2 has_image=false "
                       "has_video=false"),
           std::string("[RH AVATAR] Instagram lib parsed posts=4"),
           std::string("[RH AVATAR] Instagram lib → Some(\"https://avatar/lib.jpg\") "
                       "(profile_pic_url occurrences in json: 1)"),
       })
    EXPECT_TRUE(has_line(p.out, line)) << line << "\n" << p.out;
  // The time after the arrow is the clock's, so only the part before it can be compared.
  EXPECT_NE(p.out.find("[RH IG TS] code=A source=now -> "), std::string::npos);
  for (const char* skipped : {"post[3]", "post[4]", "post[5]"})
    EXPECT_EQ(p.out.find(skipped), std::string::npos) << skipped;
  // Skipped edges raise no complaint: an invalid edge among good ones is not an error.
  EXPECT_EQ(p.err, "");
}

// The user form has its own field names, and its differences are what count here: the time may
// come from the shortcode, and a video's address is not taken over. The avatar is the page's
// picture from "rhAvatar", because the only profile in the document belongs to another user.
TEST(InstagramPayload, UserDocument) {
  // Seven edges with positions 2 to 5 skipped, so the last one is logged as post[6] and returned
  // as posts[2].
  const Json edges = Json::array({
      {{"node",
        {{"shortcode", "Pic01"},
         {"display_url", "https://i/display"},
         {"thumbnail_src", "https://i/thumb"},
         {"is_video", false},
         {"taken_at_timestamp", 1'600'000'000},
         {"edge_media_to_caption",
          {{"edges", Json::array({{{"node", {{"text", "First\nline"}}}},
                                  {{"node", {{"text", "Second caption"}}}}})}}}}}},
      // A video: its image is the thumbnail; the time comes from the shortcode; the
      // display address of the wrong type gives way to the thumbnail.
      {{"node",
        {{"shortcode", "CmiJBr2LAAA"},
         {"display_url", 7},
         {"thumbnail_src", "https://i/thumb2"},
         {"is_video", true},
         {"video_url", "https://v/never-read"},
         {"taken_at_timestamp", "soon"},
         {"edge_media_to_caption", {{"edges", Json::array()}}}}}},
      // Skipped: no shortcode, an empty one, a node that is no object, an edge that is no
      // object.
      {{"node", {{"display_url", "https://skip"}}}},
      {{"node", {{"shortcode", ""}}}},
      {{"node", "Pic02"}},
      Json::array({{{"node", {{"shortcode", "InArray"}}}}}),
      // An empty display address is still the image; "is_video" must be the boolean.
      {{"node", {{"shortcode", "Empty"}, {"display_url", ""}, {"is_video", "true"}}}},
  });
  // "someone_else" does not match "lib", so the profile picture beside it must not become the
  // author's avatar. It still adds one to the number of occurrences in the log.
  const Json doc = {{"data",
                     {{"user",
                       {{"is_private", false},
                        {"username", "someone_else"},
                        {"profile_pic_url", "https://avatar/else.jpg"},
                        {"edge_owner_to_timeline_media", {{"edges", edges}}}}}}},
                    {"rhDiag", "user"},
                    {"rhAvatar", "https://og/lib.jpg"}};

  const Parsed p = parse_doc(doc);
  EXPECT_EQ(p.outcome.status, ScrapeStatus::Ok);
  ASSERT_EQ(p.outcome.posts.size(), 3u) << p.out;
  // Only the first caption edge is used, with its line break kept. For a picture the display
  // address comes before the thumbnail.
  EXPECT_EQ(p.outcome.posts[0], (Json{{"id", "ig-lib-Pic01"},
                                      {"body", "First\nline"},
                                      {"imageUrl", "https://i/display"},
                                      {"videoThumbUrl", nullptr},
                                      {"videoUrl", nullptr},
                                      {"permalink", "https://ig.test/p/Pic01/"},
                                      {"publishedAt", "2020-09-13T12:26:40.000Z"},
                                      {"tsUnknown", false},
                                      {"authorAvatar", "https://og/lib.jpg"}}));
  // "soon" is no usable time, so the shortcode is turned back into the media id and the id gives
  // the date. "videoUrl" is null although the node has a "video_url": the user form yields a
  // video's thumbnail only.
  EXPECT_EQ(p.outcome.posts[1], (Json{{"id", "ig-lib-CmiJBr2LAAA"},
                                      {"body", ""},
                                      {"imageUrl", nullptr},
                                      {"videoThumbUrl", "https://i/thumb2"},
                                      {"videoUrl", nullptr},
                                      {"permalink", "https://ig.test/p/CmiJBr2LAAA/"},
                                      {"publishedAt", kIso2022},
                                      {"tsUnknown", false},
                                      {"authorAvatar", "https://og/lib.jpg"}}));
  EXPECT_EQ(p.outcome.posts[2]["id"], "ig-lib-Empty");
  // An empty text is kept and does not become null, and no thumbnail is looked for in its place.
  // The log line below likewise says display_url=true for it.
  EXPECT_EQ(p.outcome.posts[2]["imageUrl"], "");
  EXPECT_EQ(p.outcome.posts[2]["videoThumbUrl"], nullptr);
  // The node has no time field, and its five-character code stands for an id too small to hold
  // one.
  EXPECT_EQ(p.outcome.posts[2]["tsUnknown"], true);

  for (const std::string& line : {
           std::string("[RH IG] API edges count: 7"),
           std::string("[RH IG] post[0] shortcode=Pic01 is_video=false display_url=true "
                       "thumb_src=true"),
           std::string("[RH IG TS] code=Pic01 source=taken_at -> 2020-09-13T12:26:40.000Z"),
           std::string("[RH IG] post[1] shortcode=CmiJBr2LAAA is_video=true display_url=false "
                       "thumb_src=true"),
           std::string("[RH IG TS] code=CmiJBr2LAAA source=media-id -> ") + kIso2022,
           std::string("[RH IG] post[6] shortcode=Empty is_video=false display_url=true "
                       "thumb_src=false"),
           std::string("[RH AVATAR] Instagram lib → Some(\"https://og/lib.jpg\") "
                       "(profile_pic_url occurrences in json: 1)"),
       })
    EXPECT_TRUE(has_line(p.out, line)) << line << "\n" << p.out;
  for (const char* skipped : {"post[2]", "post[3]", "post[4]", "post[5]"})
    EXPECT_EQ(p.out.find(skipped), std::string::npos) << skipped;
  EXPECT_EQ(p.err, "");
}

// Captions are cut at 3,000 characters, not bytes, and the cut must not split a character. Each
// case runs through both document forms, which have to share the limit.
TEST(InstagramPayload, Captions) {
  const std::string ascii_3001(3001, 'a');
  // "€" takes three bytes in UTF-8 and "é" two. 1,500 of the first are 4,500 bytes and stay whole,
  // which a limit in bytes would not allow. 3,001 of the second are 6,002 bytes, cut to 3,000
  // characters or 6,000 bytes.
  std::string three_byte_1500, two_byte_3001;
  for (int i = 0; i < 1500; ++i) three_byte_1500 += "€";
  for (int i = 0; i < 3001; ++i) two_byte_3001 += "é";
  struct {
    const char* name;
    std::string caption, body;
  } cases[] = {
      {"3,000 bytes", std::string(3000, 'a'), std::string(3000, 'a')},
      {"3,001 bytes", ascii_3001, std::string(3000, 'a')},
      {"1,500 characters in 4,500 bytes", three_byte_1500, three_byte_1500},
      {"3,001 characters cut in characters", two_byte_3001, two_byte_3001.substr(0, 6000)},
  };
  for (const auto& c : cases) {
    // The user form wraps a caption in a list of edges with nodes, the timeline form in one object
    // with a text.
    const Json user_caption = {{"edges", Json::array({{{"node", {{"text", c.caption}}}}})}};
    Json user = user_node("Cap01");
    user["edge_media_to_caption"] = user_caption;
    Json timeline = timeline_node("Cap01");
    timeline["caption"] = {{"text", c.caption}};
    for (const Json& doc : {user_doc(edges_of({user})), timeline_doc(edges_of({timeline}))}) {
      const Parsed p = parse_doc(doc);
      ASSERT_EQ(p.outcome.posts.size(), 1u) << c.name;
      EXPECT_EQ(p.outcome.posts[0]["body"], c.body) << c.name;
    }
  }
}

// The limit is on edges looked at, not on posts made. With eleven edges and an invalid one at
// position 4, the first ten give nine posts and the eleventh is not brought in to fill the gap. An
// invalid eleventh changes nothing, as it is not reached.
TEST(InstagramPayload, TenEdgesAtMost) {
  auto codes = [](int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("Code" + std::to_string(i));
    return out;
  };
  struct {
    const char* name;
    int edges;
    int invalid;  // the position of an edge without a code, or -1
    std::size_t posts;
  } cases[] = {
      {"ten", 10, -1, 10},
      {"eleven", 11, -1, 10},
      {"eleven, one invalid", 11, 4, 9},
      {"eleven, the eleventh invalid", 11, 10, 10},
  };
  for (const auto& c : cases) {
    std::vector<Json> user_nodes, timeline_nodes;
    for (const std::string& code : codes(c.edges)) {
      // The size before the push is the index of the node about to be added. For -1 the cast gives
      // the largest size_t, which no index here equals, so the case has no invalid edge.
      const bool invalid = user_nodes.size() == static_cast<std::size_t>(c.invalid);
      // An invalid node still has a picture, so the missing code alone is what makes it skipped.
      user_nodes.push_back(invalid ? Json{{"display_url", "https://x"}} : user_node(code));
      timeline_nodes.push_back(invalid ? Json{{"display_uri", "https://x"}} : timeline_node(code));
    }
    for (const Json& doc :
         {user_doc(edges_of(user_nodes)), timeline_doc(edges_of(timeline_nodes))}) {
      const Parsed p = parse_doc(doc);
      EXPECT_EQ(p.outcome.posts.size(), c.posts) << c.name;
      if (!p.outcome.posts.empty()) {
        EXPECT_EQ(p.outcome.posts.front()["id"], "ig-lib-Code0");
      }
      // The logged count is of all edges in the document, eleven included, though only ten are
      // read. The prefix is left out because the two forms log under different ones.
      EXPECT_NE(p.out.find("edges count: " + std::to_string(c.edges) + "\n"), std::string::npos)
          << c.name;
      // Positions start at 0, so post[10] would be the eleventh edge.
      EXPECT_EQ(p.out.find("post[10]"), std::string::npos) << c.name;
    }
  }
}

// A profile matching the user name comes before the page's own picture in "rhAvatar", and that one
// is used only if it is a web address. The chosen address goes onto every post of the document.
TEST(InstagramPayload, AuthorAvatar) {
  // 17 + 100 + 4 characters, 121 in all, which is past the 90 that the log shows.
  const std::string long_address = "https://cdn.test/" + std::string(100, 'p') + ".jpg";
  struct {
    const char* name;
    Json extra;  // members added to the document's root
    std::optional<std::string> avatar;
    std::string shown;
    // Counts where the text "profile_pic_url" occurs, so a "profile_pic_url_hd" key counts as one
    // as well. It does not depend on whether the profile was a match.
    int occurrences;
  } cases[] = {
      {"username match",
       {{"profiles", {{"username", "LIB"}, {"profile_pic_url_hd", "https://hd"}}}},
       "https://hd",
       "Some(\"https://hd\")",
       1},
      {"match before the page's picture",
       {{"profiles", {{"username", "lib"}, {"profile_pic_url", "https://pp"}}},
        {"rhAvatar", "https://og"}},
       "https://pp",
       "Some(\"https://pp\")",
       1},
      {"page's picture", {{"rhAvatar", "https://og"}}, "https://og", "Some(\"https://og\")", 0},
      {"page's picture not an address",
       {{"rhAvatar", "data:image/png;base64,AAAA"}},
       std::nullopt,
       "None",
       0},
      {"page's picture not a text", {{"rhAvatar", 5}}, std::nullopt, "None", 0},
      {"no match, no page picture",
       {{"profiles", {{"username", "other"}, {"profile_pic_url", "https://o"}}}},
       std::nullopt,
       "None",
       1},
      // The log shows the first 90 characters; the posts get the whole address.
      {"long address",
       {{"rhAvatar", long_address}},
       long_address,
       "Some(\"" + long_address.substr(0, 90) + "\")",
       0},
  };
  for (const auto& c : cases) {
    Json doc = timeline_doc(edges_of({timeline_node("C0de1"), timeline_node("C0de2")}));
    // Added at the root, beside "data", where the avatar search must also look.
    for (const auto& [key, value] : c.extra.items()) doc[key] = value;
    const Parsed p = parse_doc(doc);
    ASSERT_EQ(p.outcome.posts.size(), 2u) << c.name;
    for (const ScrapedPost& post : p.outcome.posts) {
      if (c.avatar) {
        EXPECT_EQ(post["authorAvatar"], *c.avatar) << c.name;
      } else {
        // Without an avatar the member is missing altogether, unlike the picture and video
        // addresses, which are present as null.
        EXPECT_FALSE(post.contains("authorAvatar")) << c.name;
      }
    }
    EXPECT_TRUE(has_line(
        p.out, "[RH AVATAR] Instagram lib → " + c.shown +
                   " (profile_pic_url occurrences in json: " + std::to_string(c.occurrences) + ")"))
        << c.name << "\n"
        << p.out;
  }

  // Without posts there is no avatar, though the document holds one; the count is of the
  // text, keys and values alike.
  const Parsed none = parse(
      R"({"data":{"user":{"is_private":true,"username":"lib","profile_pic_url":"https://a",)"
      R"("profile_pic_url_hd":"https://b","bio":"my profile_pic_url"}},"rhAvatar":"https://og"})");
  // Three occurrences: the two keys and the word inside the "bio" text.
  EXPECT_TRUE(has_line(none.out,
                       "[RH AVATAR] Instagram lib → None (profile_pic_url occurrences in json: 3)"))
      << none.out;
}

// Covers nesting 100,000 levels deep, wrong types at each step of both forms, a document cut short
// and bytes that are not UTF-8. Every input must come back as an outcome without posts, with no
// crash and no exception.
TEST(InstagramPayload, MalformedInputGivesNoPosts) {
  const std::string deep_arrays = std::string(100000, '[') + std::string(100000, ']');
  std::string deep_objects;
  // Objects are tried besides arrays because their key "data" is the one the parser follows.
  for (int i = 0; i < 100000; ++i) deep_objects += R"({"data":)";
  deep_objects += "1" + std::string(100000, '}');
  const char* wrong_types[] = {
      "",
      "   ",
      "null",
      "true",
      "12",
      R"({"data":[]})",
      R"({"data":"user"})",
      R"({"data":{"user":[]}})",
      R"({"data":{"user":{"edge_owner_to_timeline_media":[]}}})",
      R"({"data":{"user":{"edge_owner_to_timeline_media":{"edges":[1,"a",null,[],{"node":[]}]}}}})",
      R"({"data":{"user":{"edge_owner_to_timeline_media":{"edges":[{"node":{"shortcode":5}}]}}}})",
      R"({"data":{"polaris_timeline_connection":[]}})",
      R"({"data":{"polaris_timeline_connection":{"edges":[1,null,{"node":null},{"node":7}]}}})",
      R"({"data":{"polaris_timeline_connection":{"edges":[{"node":{"code":5,"pk":-3}}]}}})",
      R"({"data":{"polaris_timeline_connection":{"edges":[{"node":{"id":"POLARIS_x"}}]}}})",
      R"({"data":{"user":{"edge_owner_to_timeline_media":{"edges":[]}})",
      "{\"data\":{\"user\":{\"username\":\"\xff\xfe\"}}}\xc0",
  };
  std::vector<std::string> inputs = {deep_arrays, deep_objects};
  inputs.insert(inputs.end(), std::begin(wrong_types), std::end(wrong_types));
  for (const std::string& text : inputs) {
    const Parsed p = parse(text);
    // The message shows the first 120 characters only, as the deep inputs are hundreds of
    // thousands long. The status is not compared, because it differs between inputs.
    EXPECT_TRUE(p.outcome.posts.empty()) << text.substr(0, 120);
    // The closing avatar line proves that the parser ran to its end even on input it could not
    // read.
    EXPECT_NE(p.out.find("[RH AVATAR] Instagram lib parsed posts=0\n"), std::string::npos);
  }
}

TEST(InstagramPayload, DeepButValidDocuments) {
  // Deep nesting the reader accepts: the bounded searches still find what lies within
  // their reach, and only that.
  Json doc = timeline_doc(edges_of({timeline_node("C0de1")}),
                          {{"deep", nested({{"is_private", false}}, 400)}});
  // At 400 levels the matching profile lies far beyond the 30 that the avatar search goes down,
  // though the reader itself accepts the document.
  doc["profiles"] = nested({{"username", "lib"}, {"profile_pic_url", "https://deep"}}, 400);
  const Parsed p = parse_doc(doc);
  // The deep members beside the connection must not cost the document its post.
  ASSERT_EQ(p.outcome.posts.size(), 1u);
  EXPECT_FALSE(p.outcome.posts[0].contains("authorAvatar"));

  // Bytes that are not UTF-8 are read as U+FFFD rather than failing the document.
  const Parsed invalid = parse(
      "{\"data\":{\"polaris_timeline_connection\":{\"edges\":[{\"node\":{\"code\":\"C0de1\","
      "\"caption\":{\"text\":\"caf\xe9\"}}}]}}}");
  ASSERT_EQ(invalid.outcome.posts.size(), 1u);
  // The single byte 0xE9 starts a sequence that the closing quote breaks off, so one replacement
  // character stands in its place and the rest of the caption is kept.
  EXPECT_EQ(invalid.outcome.posts[0]["body"], "caf\uFFFD");
}

}  // namespace
}  // namespace rh::scrape::instagram
