// Instagram's profile documents read into posts, on generated documents of 1 and 4 MB in
// both of their shapes: the user document the mobile interface answers (a profile with its
// media edges, each node with its thumbnails, caption, counters and owner) and the timeline
// document the hidden window answers (media nodes with image candidates, video versions,
// carousels and the poster's user object). The reader keeps the first ten edges but must
// validate the whole document. Each iteration also runs one memchr over the same bytes for a
// byte the document lacks, so every row reports its own MB/s, memchr's and the ratio of the
// two from the same run.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "memchr_baseline.h"
#include "scrape/instagram/payload.h"

namespace {

using namespace rh::scrape;

// Binary megabytes: 1 << 20 is 1,048,576 bytes, while the baseline's report divides by 1e6, so a 1
// MB document counts as about 1.05 MB there.
constexpr std::size_t kMb = 1 << 20;
constexpr const char* kCdn = "https://scontent-fra5-1.cdninstagram.com/v/t51.29350-15/";

// The media number `n` goes in twice and `size` once, so addresses of one node differ just in
// their size part. With `escaped_slashes` each "/" becomes "\/", as in "https:\/\/"; a JSON reader
// decodes both forms to the same address, but the escaped one has to be unescaped first.
std::string cdn_address(const std::string& n, const char* size, bool escaped_slashes) {
  std::string address = kCdn + n + "_" + n + "7310_n.jpg?stp=dst-jpg_e35_" + size +
                        "&_nc_ht=scontent-fra5-1.cdninstagram.com&_nc_cat=10"
                        "&_nc_ohc=Xk2rP9aQ0mUAX8yZ1Lw&edm=ABmJApABAAAA&ccb=7-5"
                        "&oh=00_AfBz3kq1LPp0Jd4uTnWc&oe=65F1A2B3&_nc_sid=b41fef";
  if (!escaped_slashes) return address;
  std::string out;
  for (char c : address) {
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

// A profile of the user document with `n` media nodes after its own fields, ASCII-only text
// (other characters as \u escapes), as the mobile interface writes it.
std::string user_node(int i) {
  // The sum is unsigned 64-bit because 3e18 does not fit in 32 bits. Every id has 19 digits, so
  // nodes stay close to equal in length. `i` must not be negative, or the cast would turn it into
  // a large number.
  const std::string n = std::to_string(3'000'000'000'000'000'000ULL + static_cast<unsigned>(i));
  std::string thumbs;
  for (const char* size : {"s150x150", "s240x240", "s320x320", "s480x480", "s640x640"}) {
    if (!thumbs.empty()) thumbs += ',';
    thumbs += R"({"src":")" + cdn_address(n, size, false) +
              R"(","config_width":150,"config_height":150})";
  }
  return R"({"node":{"__typename":"GraphImage","id":")" + n + R"(","shortcode":"C)" +
         std::to_string(100000 + i) +
         R"(xYz","dimensions":{"height":1350,"width":1080},"display_url":")" +
         cdn_address(n, "p1080x1080", false) +
         R"(","edge_media_to_tagged_user":{"edges":[]},"fact_check_overall_rating":null,)"
         R"("fact_check_information":null,"gating_info":null,"sharing_friction_info":)"
         R"({"should_have_sharing_friction":false,"bloks_app_url":null},"media_overlay_info":null,)"
         R"("media_preview":"ACoqxNQ0+4t5mXYSvVWUHBB5H+BrPAfONrfka9vl/1a/7oqseldMaF1e5zvEWdrHjTxTD)"
         R"(OY3/wC+TTPLk/55yf8AfJr1ZyajZjnqa0+rX6kfWfI8s8uT/nnJ/wB8mjy5P+ecn/fJr0sk+ppmT6mn9V8w+s+R)"
         R"(5t5cn/POT/vk0eXJ/wA85P8Avk16Tk+po59TR9W8w+s+R5t5cn/POT/vk0eXJ/zzk/75Nekc+po59TR9V8w+s+R/)"
         R"(/Z","owner":{"id":"1234567890","username":"lib"},"is_video":)" +
         (i % 5 == 0 ? "true" : "false") +
         R"(,"has_upcoming_event":false,"accessibility_caption":"Photo by The Library on )"
         R"(November 14, 2023. May be an image of book and text that says 'Reading room'.",)"
         R"("edge_media_to_caption":{"edges":[{"node":{"text":"Post )" +
         std::to_string(i) +
         R"(: the reading room opens on Monday with longer hours \ud83d\udcda and a quiet )"
         R"(corner for caf\u00e9 readers.\n\n#library #reading #stadtbibliothek #b\u00fccher"}}]},)"
         R"("edge_media_to_comment":{"count":)" +
         std::to_string(i % 40) + R"(},"comments_disabled":false,"taken_at_timestamp":)" +
         std::to_string(1'700'000'000 - i * 3600) + R"(,"edge_liked_by":{"count":)" +
         std::to_string(100 + i) + R"(},"edge_media_preview_like":{"count":)" +
         std::to_string(100 + i) + R"(},"location":null,"nft_asset_info":null,"thumbnail_src":")" +
         cdn_address(n, "s640x640", false) + R"(","thumbnail_resources":[)" + thumbs +
         R"(],"coauthor_producers":[],"pinned_for_users":[],"viewer_can_reshare":true,)"
         R"("product_type":"feed"}})";
}

// Builds the text in three parts: the profile's fields up to the opened media list, nodes until
// the size is nearly reached, then the closing part. The result lands near `bytes`, not exactly on
// it, since whole nodes are added.
std::string user_document(std::size_t bytes) {
  std::string out =
      R"({"data":{"user":{"ai_agent_type":null,"biography":"Die Stadtbibliothek \u2013 )"
      R"(B\u00fccher, Medien und Veranstaltungen.\nMo\u2013Sa 10\u201319 Uhr",)"
      R"("bio_links":[{"title":"","lynx_url":"https://l.instagram.com/?u=https%3A%2F%2Flib.example)"
      R"(%2F&e=AT0","url":"https://lib.example/","link_type":"external"}],)"
      R"("blocked_by_viewer":false,"country_block":false,"external_url":"https://lib.example/",)"
      R"("edge_followed_by":{"count":12873},"fbid":"17841400000000000","followed_by_viewer":false,)"
      R"("edge_follow":{"count":321},"full_name":"Stadtbibliothek","has_clips":true,)"
      R"("highlight_reel_count":7,"id":"1234567890","is_business_account":true,)"
      R"("business_address_json":"{\"city_name\": \"K\\u00f6ln\", \"street_address\": )"
      R"(\"Josef-Haubrich-Hof 1\"}","category_name":"Library","is_private":false,)"
      R"("is_verified":false,"edge_mutual_followed_by":{"count":0,"edges":[]},)"
      R"("profile_pic_url":"https://scontent-fra5-1.cdninstagram.com/v/t51.2885-19/1_n.jpg?stp=s150x150",)"
      R"("profile_pic_url_hd":"https://scontent-fra5-1.cdninstagram.com/v/t51.2885-19/1_n.jpg?stp=s320x320",)"
      R"("username":"lib","pronouns":[],"edge_felix_video_timeline":{"count":0,"page_info":)"
      R"({"has_next_page":false,"end_cursor":null},"edges":[]},"edge_owner_to_timeline_media":)"
      R"({"count":4821,"page_info":{"has_next_page":true,"end_cursor":"QVFEb2F6dE1Ya3pR"},"edges":[)";
  // The room beyond `bytes` takes the last node, a few kilobytes long, and the closing part, so
  // the string does not have to grow again while it is filled.
  out.reserve(bytes + 8192);
  // `bytes` must be at least 512, as the unsigned subtraction would wrap round below that. For 1
  // MB the last node starts before 1,048,064 bytes and may run past the target.
  for (int i = 0; out.size() < bytes - 512; ++i) {
    // The comma goes before every node but the first, because JSON allows none after the last
    // element.
    if (i > 0) out += ',';
    out += user_node(i);
  }
  // Closes the media list, then adds two further connections with empty edge lists, so fields
  // still follow the posts and the braces balance only at the very end.
  out +=
      R"(]},"edge_saved_media":{"count":0,"page_info":{"has_next_page":false,"end_cursor":null},)"
      R"("edges":[]},"edge_media_collections":{"count":0,"page_info":{"has_next_page":false,)"
      R"("end_cursor":null},"edges":[]}}},"status":"ok"})";
  return out;
}

// A node of the timeline document, slashes escaped as the site's own script data has them.
std::string timeline_node(int i) {
  const std::string n = std::to_string(3'000'000'000'000'000'000ULL + static_cast<unsigned>(i));
  // The remainder picks the shape: 1 is a video, 2 a carousel, 0 and 3 a single image. Nodes 0 to
  // 9 thus hold three videos, two carousels and five images.
  const bool video = i % 4 == 1;
  const bool carousel = i % 4 == 2;
  std::string candidates;
  for (const char* size : {"p1080x1080", "p750x750", "p640x640", "s480x480", "s320x320"}) {
    if (!candidates.empty()) candidates += ',';
    candidates += R"({"url":")" + cdn_address(n, size, true) + R"(","height":1080,"width":1080})";
  }
  // The text stops after a comma inside the open node, so the optional parts below can be added or
  // left out freely. The caption's `created_at` is fixed while `taken_at` falls by an hour per
  // node, so the two agree just for node 0.
  std::string out = R"({"node":{"code":"C)" + std::to_string(100000 + i) + R"(xYz","pk":")" + n +
                    R"(","id":")" + n +
                    R"(_1234567890","ad_id":null,"boosted_status":null,)"
                    R"("caption_is_edited":false,"taken_at":)" +
                    std::to_string(1'700'000'000 - i * 3600) + R"(,"media_type":)" +
                    (video      ? "2"
                     : carousel ? "8"
                                : "1") +
                    R"(,"product_type":")" + (video ? "clips" : "feed") +
                    R"(","image_versions2":{"candidates":[)" + candidates +
                    R"(]},"original_height":1350,"original_width":1080,)"
                    R"("user":{"pk":"1234567890","username":"lib","profile_pic_url":")" +
                    cdn_address("1", "s150x150", true) +
                    R"(","is_private":false,"is_verified":false,"full_name":"Stadtbibliothek",)"
                    R"("friendship_status":null,"id":"1234567890"},)"
                    R"("caption":{"has_translation":null,"created_at":1700000000,"pk":")" +
                    n + R"(","text":"Post )" + std::to_string(i) +
                    R"(: the reading room opens on Monday with longer hours \ud83d\udcda and a )"
                    R"(quiet corner for caf\u00e9 readers.\n\n#library #reading #b\u00fccher"},)"
                    R"("like_count":)" +
                    std::to_string(100 + i) + R"(,"comment_count":)" + std::to_string(i % 40) +
                    R"(,"like_and_view_counts_disabled":false,"has_liked":false,)";
  if (video) {
    out += R"("video_versions":[{"width":720,"height":1280,"url":")" +
           cdn_address(n, "v720", true) + R"(","type":101},{"width":480,"height":854,"url":")" +
           cdn_address(n, "v480", true) + R"(","type":102}],"has_audio":true,)";
  }
  if (carousel) {
    out += R"("carousel_media_count":2,"carousel_media":[)";
    // Child ids add the position to the parent's number, such as 3000000000000000002_0 and
    // 3000000000000000002_1 for node 2.
    for (int k = 0; k < 2; ++k) {
      if (k > 0) out += ',';
      out += R"({"id":")" + n + "_" + std::to_string(k) + R"(","media_type":1,"display_uri":")" +
             cdn_address(n, k == 0 ? "p1080x1080" : "p750x750", true) + R"("})";
    }
    out += "],";
  }
  // These fields are in every node and end without a comma, which closes the object properly
  // whichever optional parts came before. The cursor stands beside the node, in the edge.
  out += R"("location":null,"usertags":null,"coauthor_producers":[],"__typename":"XDTMediaDict"},)"
         R"("cursor":")" +
         n + R"(_1234567890","__typename":"XDTMediaEdge"})";
  return out;
}

std::string timeline_document(std::size_t bytes) {
  std::string out = R"({"data":{"xdt_api__v1__feed__user_timeline_graphql_connection":{"edges":[)";
  out.reserve(bytes + 8192);
  for (int i = 0; out.size() < bytes - 512; ++i) {
    if (i > 0) out += ',';
    out += timeline_node(i);
  }
  // `page_info` sits beside the edge list, and the last keys are at the root, after `data`: a
  // reader has to go past all the edges to reach them.
  out += R"(],"page_info":{"end_cursor":"3000000000000000999_1234567890","has_next_page":true,)"
         R"("has_previous_page":false,"start_cursor":null}}},"extensions":{"is_final":true},)"
         R"("rhDiag":"cap=1","rhAvatar":"https:\/\/scontent-fra5-1.cdninstagram.com\/v\/1_n.jpg"})";
  return out;
}

// The values are the benchmark's first argument and appear as numbers in the row names, such as
// kind:1.
enum Kind { kUser = 0, kTimeline = 1 };

// Builds each document on first use and keeps it, so repeated runs of a row read the same bytes
// without generating them again. An empty string marks one not yet built. References stay valid as
// others are added, because std::map does not move its elements.
const std::string& document_of(Kind kind, std::size_t mb) {
  static std::map<std::pair<int, std::size_t>, std::string> documents;
  auto& document = documents[{kind, mb}];
  if (document.empty())
    document = kind == kUser ? user_document(mb * kMb) : timeline_document(mb * kMb);
  return document;
}

// Args: kind, megabytes.
void BM_InstagramPayload(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const std::string& document = document_of(kind, static_cast<std::size_t>(state.range(1)));
  // The baseline keeps only a view, so the text must outlive it; the static map sees to that. Line
  // breaks are written as escapes, so the documents have no raw control bytes and the search for
  // 0x01 runs to the end.
  rh::bench::MemchrBaseline baseline(document);
  std::size_t posts = 0;
  bool avatar = false;
  for (auto _ : state) {
    baseline.iterate(state, [&] {
      // The outcome is local to the timed call, so freeing its posts counts towards the reader's
      // time too.
      const ScrapeOutcome outcome =
          instagram::parse_instagram_payload(document, "lib", "https://www.instagram.com");
      posts = outcome.posts.size();
      // The count is tested first, since front() on an empty list is undefined.
      avatar = posts > 0 && outcome.posts.front().contains("authorAvatar");
      benchmark::DoNotOptimize(posts);
    });
  }
  baseline.report(state);
  // The counters show what the last iteration read: a fast row with 0 posts would mean the reader
  // gave up, not that it was quick.
  state.counters["posts"] = static_cast<double>(posts);
  state.counters["avatar"] = avatar ? 1 : 0;
}

// The order of the arguments must match range(0) and range(1) in the benchmark and the names given
// here.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int kind : {kUser, kTimeline})
    for (int mb : {1, 4}) b->Args({kind, mb});
  b->ArgNames({"kind", "MB"});
}

// Manual time is required: the baseline sets each iteration's time to the reader's part, and
// without it the memchr pass would be counted as well.
BENCHMARK(BM_InstagramPayload)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
