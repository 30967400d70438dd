// The YouTube page-data fallback on a 2 MB channel page and the podcast, Pinterest and
// Google News feed reading on 5 MB and 50 MB feeds, in MB/s beside a plain memchr scan of
// the same bytes. The feed readers need only the first items, so their time should not
// grow with the feed's size.
#include <benchmark/benchmark.h>

#include <string>

#include "common/json.h"
#include "memchr_baseline.h"
#include "scrape/google_news/google_news.h"
#include "scrape/pinterest/pinterest.h"
#include "scrape/podcast/feed.h"
#include "scrape/settings.h"
#include "scrape/youtube/page_data.h"

namespace {

using namespace rh::scrape;

// A channel page: markup, then the embedded data with many videos in a grid, then more
// scripts after it.
std::string make_channel_page(std::size_t bytes) {
  // The page is filled in three stages: markup up to a quarter of the target, about half the
  // target in video entries, then markup again up to the full size. For 2 MB that is 512 KB, about
  // 1 MB of JSON, and the rest.
  std::string out = "<!DOCTYPE html><html><head><title>Chan - YouTube</title>";
  out += "<meta itemprop=\"channelId\" content=\"UCabcdefghij0123456789\"></head><body>";
  const std::string filler =
      "<div class=\"style-scope ytd-app\"><span>Caf\u00e9 &amp; more text here</span></div>\n";
  while (out.size() < bytes / 4) out += filler;
  rh::Json items = rh::Json::array();
  std::size_t json_bytes = 0;
  for (int i = 0; json_bytes < bytes / 2; ++i) {
    // Each entry nests one video the way the grid holds it, with runs and thumbnails as
    // one-element arrays of objects. The age cycles from 1 to 50 days: entry 0 gives 1, entry 49
    // gives 50 and entry 50 gives 1 again.
    rh::Json item = {
        {"richItemRenderer",
         {{"content",
           {{"videoRenderer",
             {{"videoId", "vid" + std::to_string(i)},
              {"title", {{"runs", {{{"text", "Video number " + std::to_string(i) + " \u00e9"}}}}}},
              {"publishedTimeText", {{"simpleText", std::to_string(i % 50 + 1) + " days ago"}}},
              {"thumbnail",
               {{"thumbnails",
                 {{{"url", "https://i.ytimg.com/vi/x/hqdefault.jpg?sqp=abc"}, {"width", 168}}}}}},
              {"viewCountText", {{"simpleText", "12,345 views"}}}}}}}}}};
    // The entry is serialised here just to count its bytes, and this must come before the move
    // below, which leaves nothing to measure. Commas and the outer wrapper are not counted, so the
    // data ends slightly above half the target.
    json_bytes += item.dump().size();
    items.push_back(std::move(item));
  }
  rh::Json data = {
      {"contents",
       {{"twoColumnBrowseResultsRenderer",
         {{"tabs",
           {{{"tabRenderer", {{"content", {{"richGridRenderer", {{"contents", items}}}}}}}}}}}}}}};
  // The object is closed by a semicolon and followed by more markup, so a reader has to find where
  // the JSON ends instead of taking the rest of the page.
  out += "<script>var ytInitialData = " + data.dump() + ";</script>";
  while (out.size() < bytes) out += filler;
  out += "</body></html>";
  return out;
}

std::string make_feed(std::size_t bytes) {
  std::string out =
      "<?xml version=\"1.0\"?><rss xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">"
      "<channel><title>Show</title><itunes:image href=\"https://show.example/art.jpg\"/>";
  std::size_t n = 0;
  while (out.size() < bytes) {
    // The running number goes into the title, link, guid and enclosure address, so no two episodes
    // are alike.
    const std::string k = std::to_string(n++);
    out += "<item><title><![CDATA[Episode " + k +
           ": caf\u00e9]]></title><description><![CDATA[<p>Notes of the episode &amp; "
           "links <a href=\"https://x.example\">here</a>.</p>]]></description>"
           "<link>https://show.example/e/" +
           k + "</link><guid isPermaLink=\"false\">guid-" + k +
           "</guid><pubDate>Mon, 01 Jan 2024 10:00:00 +0100</pubDate>"
           "<enclosure url=\"https://cdn.example/" +
           k + ".mp3\" type=\"audio/mpeg\"/></item>\n";
  }
  out += "</channel></rss>";
  return out;
}

// A Pinterest or Google News feed of pins or stories, each of which makes a post.
std::string make_item_feed(std::size_t bytes, bool pins) {
  // Both kinds of feed share this layout, and the flag changes only the item links. The image in
  // the description is escaped markup, which has to be decoded before it reads as a tag.
  std::string out = "<?xml version=\"1.0\"?><rss><channel><title>Feed</title>";
  std::size_t n = 0;
  while (out.size() < bytes) {
    const std::string k = std::to_string(n++);
    const std::string link =
        pins ? "https://www.pinterest.com/pin/" + k + "/" : "https://news.example/a/" + k;
    out += "<item><title>Story " + k + " &amp; caf\u00e9 - Outlet</title><link>" + link +
           "</link><pubDate>Mon, 01 Jan 2024 10:00:00 +0100</pubDate>"
           "<description>&lt;img src=\"https://i.example/" +
           k +
           ".jpg\"&gt; text</description><source url=\"https://outlet.example\">Outlet</source>"
           "</item>\n";
  }
  out += "</channel></rss>";
  return out;
}

// The first call builds all four feeds, about 110 MB together, whichever one is asked for, and
// they stay in memory until exit. Any size but 5 selects the 50 MB feed.
const std::string& item_feed_input(std::size_t mb, bool pins) {
  static const std::string pins_five = make_item_feed(5 << 20, true);
  static const std::string pins_fifty = make_item_feed(50 << 20, true);
  static const std::string news_five = make_item_feed(5 << 20, false);
  static const std::string news_fifty = make_item_feed(50 << 20, false);
  if (pins) return mb == 5 ? pins_five : pins_fifty;
  return mb == 5 ? news_five : news_fifty;
}

// Built on first use, so a run filtered to the page benchmark never generates the large feeds.
const std::string& page_input() {
  static const std::string page = make_channel_page(2 << 20);
  return page;
}

const std::string& feed_input(std::size_t mb) {
  static const std::string five = make_feed(5 << 20);
  static const std::string fifty = make_feed(50 << 20);
  return mb == 5 ? five : fifty;
}

// 2 is the only value that selects the page; others go on to feed_input, where 5 gives the small
// feed and anything else the large one.
const std::string& input_of(int which) {
  return which == 2 ? page_input() : feed_input(static_cast<std::size_t>(which));
}

// Arg: 2 (the 2 MB page), 5 or 50 (the feeds, MB).
void BM_MemchrScan(benchmark::State& state) {
  const std::string& in = input_of(static_cast<int>(state.range(0)));
  rh::bench::memchr_scan(state, in, '<');
}

// The page and settings are prepared outside the loop and the arguments are constant, so each
// iteration repeats the same work. Destroying the returned posts is part of the measured time,
// because they go out of scope inside the loop.
void BM_YouTubePageDataFallback(benchmark::State& state) {
  const std::string& in = page_input();
  ScrapeSettings settings;
  std::size_t posts = 0;
  for (auto _ : state) {
    auto out = initial_data_posts(in, "chan", settings, 1700000000);
    posts = out.size();
    benchmark::DoNotOptimize(out);
  }
  // The count from the last iteration is shown beside the time. A count of zero would reveal that
  // the parser found nothing and that the timing describes a failed read.
  state.counters["posts"] = static_cast<double>(posts);
  rh::bench::set_bytes_read(state, in.size());
}

void BM_PodcastFeedParse(benchmark::State& state) {
  const std::string& in = feed_input(static_cast<std::size_t>(state.range(0)));
  std::size_t posts = 0;
  for (auto _ : state) {
    auto out = parse_podcast_feed(in, std::nullopt, "https://show.example/feed");
    posts = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["posts"] = static_cast<double>(posts);
  // The whole feed counts as read even if the parser stops early. With equal times, the 50 MB feed
  // therefore shows ten times the rate of the 5 MB one, so compare times, not rates, between the
  // two sizes.
  rh::bench::set_bytes_read(state, in.size());
}

void BM_PinterestFeedParse(benchmark::State& state) {
  const std::string& in = item_feed_input(static_cast<std::size_t>(state.range(0)), true);
  std::size_t posts = 0;
  for (auto _ : state) {
    auto out = parse_pinterest_feed(in, "someone");
    posts = out.posts.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["posts"] = static_cast<double>(posts);
  rh::bench::set_bytes_read(state, in.size());
}

// Uses the feed whose links lead to news stories; the pin links of the other variant belong to the
// Pinterest benchmark. The rate is again based on the full input size.
void BM_GoogleNewsFeedParse(benchmark::State& state) {
  const std::string& in = item_feed_input(static_cast<std::size_t>(state.range(0)), false);
  const ScrapeSettings settings;
  std::size_t posts = 0;
  for (auto _ : state) {
    auto out = parse_google_news_feed(in, "US", settings);
    posts = out.posts.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["posts"] = static_cast<double>(posts);
  rh::bench::set_bytes_read(state, in.size());
}

BENCHMARK(BM_MemchrScan)->Arg(2)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);
// No Arg here, as the page has one fixed size and the function never reads state.range.
BENCHMARK(BM_YouTubePageDataFallback)->Unit(benchmark::kMillisecond);
// The feed readers are reported in microseconds, unlike the scans and the page fallback, so mind
// the unit when comparing rows.
BENCHMARK(BM_PodcastFeedParse)->Arg(5)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PinterestFeedParse)->Arg(5)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GoogleNewsFeedParse)->Arg(5)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
