// Throughput (MB/s) of the scrapers' text helpers on generated 1 MB and 10 MB inputs,
// beside a plain memchr scan of the same bytes.
#include <benchmark/benchmark.h>

#include <string>

#include "memchr_baseline.h"
#include "scrape/text/rss_items.h"
#include "scrape/text/text.h"

namespace {

using namespace rh::scrape;

// An HTML page: paragraphs with tags, references and some non-ASCII text, meta tags near
// the end so that a search walks most of the page.
std::string make_html(std::size_t bytes) {
  std::string out = "<!doctype html><html><head><title>Bench &amp; page</title></head><body>";
  // Named, decimal and hexadecimal references stand beside the bare ampersand of AT&T, an
  // ideographic space and multi-byte letters, so the helpers meet text that decodes and text that
  // must stay as it is.
  const std::string block =
      "<div class=\"post\"><p>Caf&eacute; &amp; bar &lt;3 &#233;t&#xE9; \u00e9l\u00e8ve "
      "\u20ac 5 &nbsp; <a href=\"https://a.example/x?a=1&amp;b=2\">link</a></p>\n"
      "<span>\u3000Some text, more text; AT&T and friends.</span></div>\n";
  while (out.size() + block.size() < bytes) out += block;
  // The two tags give content and property in opposite orders, so the lookups meet both. They go
  // in after the loop has stopped just short of the target, which leaves the page within a few
  // hundred bytes of it.
  out += "<meta content=\"Late value\" property=\"og:description\">";
  out += "<meta property=\"og:title\" content=\"The &quot;title&quot;\"></body></html>";
  return out;
}

std::string make_rss(std::size_t bytes) {
  std::string out = "<?xml version=\"1.0\"?><rss><channel><title>Feed</title>";
  std::size_t n = 0;
  // The size is tested before an item is added, so the feed always reaches the target and passes
  // it by less than one item plus the closing tags.
  while (out.size() < bytes) {
    out += "<item><title>Item " + std::to_string(n++) +
           " &amp; more</title><link>https://a.example/i</link>"
           "<pubDate>Mon, 01 Jan 2024 10:00:00 +0100</pubDate>"
           "<description><![CDATA[<p>Body text of the item, caf\u00e9.</p>]]></description>"
           "</item>\n";
  }
  out += "</channel></rss>";
  return out;
}

// The first call builds both pages and keeps them until exit; the benchmarks call it before their
// timed loop, so generation is not measured. Any size but 1 returns the 10 MB page.
const std::string& html_input(std::size_t mb) {
  static const std::string one = make_html(1 << 20);
  static const std::string ten = make_html(10 << 20);
  return mb == 1 ? one : ten;
}

const std::string& rss_input(std::size_t mb) {
  static const std::string one = make_rss(1 << 20);
  static const std::string ten = make_rss(10 << 20);
  return mb == 1 ? one : ten;
}

void BM_MemchrScan(benchmark::State& state) {
  const std::string& in = html_input(static_cast<std::size_t>(state.range(0)));
  rh::bench::memchr_scan(state, in, '&');
}

void BM_DecodeHtmlEntities(benchmark::State& state) {
  const std::string& in = html_input(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(decode_html_entities(in));
  rh::bench::set_bytes_read(state, in.size());
}

void BM_HtmlToText(benchmark::State& state) {
  const std::string& in = html_input(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(html_to_text(in));
  rh::bench::set_bytes_read(state, in.size());
}

// One iteration makes two lookups, one for each meta tag at the end of the page.
void BM_FindMetaContent(benchmark::State& state) {
  const std::string& in = html_input(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(find_meta_content(in, "og:title"));
    benchmark::DoNotOptimize(find_meta_content(in, "og:description"));
  }
  // Doubled because the page is searched twice per iteration; with a single size the reported rate
  // would be half.
  rh::bench::set_bytes_read(state, in.size() * 2);
}

// The RSS item walk of the feed scrapers: each <item> block, its title, link, date and
// description.
void BM_RssItemWalk(benchmark::State& state) {
  const std::string& in = rss_input(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::size_t items = 0;
    // The results go to DoNotOptimize so that the compiler can't drop the extraction. The callback
    // returns true for each item, since the byte count below takes the whole feed as read.
    for_each_rss_item(in, [&items](std::string_view item) {
      auto title = extract_tag_text(item, "title");
      auto link = extract_tag_text(item, "link");
      auto date = rss_item_date(item);
      auto body = rss_item_unwrapped_text(item, "description");
      benchmark::DoNotOptimize(title);
      benchmark::DoNotOptimize(link);
      benchmark::DoNotOptimize(date);
      benchmark::DoNotOptimize(body);
      ++items;
      return true;
    });
    benchmark::DoNotOptimize(items);
  }
  rh::bench::set_bytes_read(state, in.size());
}

// Arg is the input size in MB and arrives as state.range(0). A new size also needs its own string
// in html_input or rss_input, or it would run on the 10 MB one under a wrong label.
BENCHMARK(BM_MemchrScan)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeHtmlEntities)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlToText)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindMetaContent)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RssItemWalk)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
