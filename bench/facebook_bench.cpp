// Facebook page reading on synthetic pages of 1, 4 and 16 MB: the full site's page data
// (ten posts spread over script data) and the basic-HTML site (ten posts spread over page
// markup with an empty article now and then, as articles or as data-ft blocks). Each iteration also
// runs one memchr over the same bytes for a byte the page lacks, so every row reports its own MB/s,
// memchr's, and the ratio of the two from the same run. The ratio should stay flat as pages grow
// (linear work).
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "memchr_baseline.h"
#include "scrape/facebook/basic_page.h"
#include "scrape/facebook/page_data.h"
#include "scrape/settings.h"

namespace {

using namespace rh::scrape;

constexpr std::size_t kMb = 1 << 20;
constexpr int kPosts = 10;

// Script data of the kind a profile page carries between its posts: labels with "text"
// keys that are no post markers, escaped addresses, ids, numbers and some prose.
std::string page_data_filler(int i) {
  const std::string n = std::to_string(i);
  return R"({"__typename":"Feedback","id":"ZmVlZGJhY2s6)" + n + R"(","reaction_count":{"count":)" +
         n + R"(},"i18n_reaction_count":")" + n +
         R"(","title":{"text":"Most relevant"},"label":{"text":"Write a comment\u2026"},)"
         R"("url":"https:\/\/www.facebook.com\/groups\/)" +
         n + R"(\/","profile_picture":{"uri":"https:\/\/scontent.xx.fbcdn.net\/v\/t39.30808-1\/)" +
         n +
         R"(_p40x40.jpg?stp=c0.0.40.40a\u0026_nc_cat=1"},"is_verified":false,)"
         R"("name":"Caf\u00e9 B\u00e4ckerei M\u00fcller","tracking":"AZX)" +
         n + R"(q8Lm-Kd8"},)" + "\n";
}

std::string page_data_post(int i) {
  const std::string n = std::to_string(i);
  return R"({"node":{"__typename":"Story","creation_time":)" + std::to_string(1700000000 + i) +
         R"(,"comet_sections":{"content":{"story":{"message":{"text":"Post )" + n +
         R"(: the reading room opens on Monday with longer hours \ud83c\udf89 and more."}}}},)"
         R"("creation_story":{"url":"https:\/\/www.facebook.com\/lib\/posts\/pfbid)" +
         n +
         R"("},"attachments":[{"media":{"photo_image":{"uri":"https:\/\/scontent.xx.fbcdn.net\/v\/t39.30808-6\/)" +
         n + R"(_)" + n + R"(_n.jpg?stp=dst-jpg\u0026_nc_cat=1"}}}]}},{"message":{"text":""}},)" +
         "\n";
}

// Page chrome and people's names; every 16th piece also an article without text of its
// own (a bare action bar), which the pass reads and passes over.
std::string basic_filler(int i) {
  const std::string n = std::to_string(i);
  std::string out = "<div class=\"bx\"><a href=\"/profile.php?id=" + n +
                    "&amp;refid=17\">Jana Nov\u00e1kov\u00e1</a> <span class=\"c\">Kr\u00e1sny "
                    "deň, " +
                    n + " likes</span><img src=\"https://static.xx.fbcdn.net/rsrc.php/v3/y" + n +
                    ".png\" width=\"16\"></div>\n";
  if (i % 16 == 0)
    out += "<article class=\"bar\"><div><span>Like · Comment · Share</span></div></article>\n";
  return out;
}

std::string basic_post(int i, bool article) {
  const std::string n = std::to_string(i);
  const std::string body =
      "<div><p>Post " + n +
      ": the reading room opens on Monday with longer hours &amp; a quiet corner.</p>"
      "<img src=\"https://scontent.xx.fbcdn.net/v/t39.30808-6/" +
      n + "_" + n + "_n.jpg?stp=dst-jpg&amp;_nc_cat=1\"></div><a href=\"/lib/posts/" + n +
      "\">Full Story</a><abbr data-store='{\"creation_time\":" + std::to_string(1700000000 + i) +
      "}'></abbr>";
  if (article) return "<article class=\"post\">" + body + "</article>\n";
  return "<div class=\"story\" data-ft=\"{&quot;tn&quot;:&quot;-R&quot;}\">" + body + "</div>\n";
}

// `bytes` of filler with the ten posts spread evenly, so every pass walks the whole page.
template <typename Filler, typename Post>
std::string spread(std::size_t bytes, const std::string& head, Filler filler, Post post) {
  std::string out = head;
  out.reserve(bytes + 4096);
  int written = 0;
  for (int i = 0; out.size() < bytes; ++i) {
    const std::size_t due = (written + 1) * bytes / (kPosts + 1);
    if (written < kPosts && out.size() >= due) out += post(written++);
    out += filler(i);
  }
  return out;
}

enum Kind { kPageData = 0, kBasicArticles = 1, kBasicDataFt = 2 };

const std::string& page_of(Kind kind, std::size_t mb) {
  static std::map<std::pair<int, std::size_t>, std::string> pages;
  auto& page = pages[{kind, mb}];
  if (!page.empty()) return page;
  if (kind == kPageData) {
    page = spread(mb * kMb, "<html><head><title>Library</title></head><body><script>{\"edges\":[\n",
                  page_data_filler, page_data_post);
  } else {
    const bool article = kind == kBasicArticles;
    page = spread(mb * kMb, "<html><head><title>Library</title></head><body>\n", basic_filler,
                  [article](int i) { return basic_post(i, article); });
  }
  return page;
}

std::size_t read_page(Kind kind, const std::string& page, const ScrapeSettings& settings) {
  if (kind == kPageData)
    return facebook::extract_facebook_posts(page, "lib", std::nullopt, settings).posts.size();
  return facebook::parse_basic_page(page, "lib", settings).posts.size();
}

// Args: kind, megabytes.
void BM_FacebookPage(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const std::string& page = page_of(kind, static_cast<std::size_t>(state.range(1)));
  const ScrapeSettings settings;
  rh::bench::MemchrBaseline baseline(page);
  std::size_t posts = 0;
  for (auto _ : state) {
    baseline.iterate(state, [&] {
      posts = read_page(kind, page, settings);
      benchmark::DoNotOptimize(posts);
    });
  }
  baseline.report(state);
  state.counters["posts"] = static_cast<double>(posts);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int kind : {kPageData, kBasicArticles, kBasicDataFt})
    for (int mb : {1, 4, 16}) b->Args({kind, mb});
  b->ArgNames({"kind", "MB"});
}

BENCHMARK(BM_FacebookPage)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
