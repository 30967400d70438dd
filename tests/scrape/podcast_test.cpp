// The podcast scraper: inputs, title matching, directory answers, the feed reading, and the
// whole road through rh-call (show ids, feed addresses, outcomes, the feed-address cache,
// the private-address guard) with the podcast-title command.
#include "scrape/podcast/podcast.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "scrape/podcast/directory.h"
#include "scrape/podcast/feed.h"
#include "scrape/podcast/show_page.h"
#include "scrape/podcast/titles.h"
#include "scrape/rh_call_session.h"
#include "support/fixture_server.h"

namespace rh::scrape {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(RH_FIXTURES_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A show id of 22 characters beginning with `prefix`.
std::string show_id(const std::string& prefix) {
  return prefix + std::string(22 - prefix.size(), '0');
}

TEST(Podcast, InputsThatAreRefused) {
  struct {
    std::string text;
    bool show_id;
  } ids[] = {
      {"4rOoJ6Egrf8K2IrywzwOMk", true},        {"4rOoJ6Egrf8K2IrywzwOM", false},
      {"4rOoJ6Egrf8K2IrywzwOMkk", false},      {"4rOoJ6Egrf8K2Iryw-zwOMk", false},
      {"4rOoJ6Egrf8K2Irywzw\xc3\xa9M", false}, {"", false},
  };
  for (const auto& c : ids) EXPECT_EQ(is_spotify_show_id(c.text), c.show_id) << c.text;

  ScrapeSettings s;  // nothing is requested: the hosts would not answer
  s.spotify_web = s.podcast_search = "http://127.0.0.1:1";
  for (const char* input : {"ftp://feeds.test/x.xml", "4rOoJ6Egrf8K2IrywzwOM",
                            "4rOoJ6Egrf8K2Iryw-zwOMk", "HTTPS://feeds.test/x.xml", "http:/x", ""}) {
    ScrapeOutcome out = scrape_podcast(s, input);
    EXPECT_EQ(out.status, ScrapeStatus::NotFound) << input;
    EXPECT_TRUE(out.posts.empty());
  }
}

TEST(Podcast, NormalFormsAndWords) {
  struct {
    std::string text, normal;
    std::vector<std::string> words;
  } cases[] = {
      {"The Daily Show!", "thedailyshow", {"the", "daily", "show"}},
      {"Ďalší PODCAST – č. 2", "ďalšípodcastč2", {"ďalší", "podcast", "č", "2"}},
      {"ＡＢＣ＿x", "ａｂｃx", {"ａｂｃ", "x"}},
      {"\u00b2\u2167 Ⅷ", "\u00b2\u2177\u2177", {"\u00b2\u2177", "\u2177"}},
      {"  &  ", "", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_title(c.text), c.normal) << c.text;
    EXPECT_EQ(title_words(c.text), c.words) << c.text;
  }
}

TEST(Podcast, SearchTerms) {
  using Terms = std::vector<std::string>;
  struct {
    std::string title, author;
    Terms terms;
  } cases[] = {
      {"The Daily: News & Views!",
       "Jane Roe",
       {"The Daily: News & Views! Jane Roe", "The Daily: News & Views!", "the daily news views"}},
      {"simple", "", {"simple"}},
      {"One Two Three Four Five Six Seven",
       "",
       {"One Two Three Four Five Six Seven", "one two three four five six seven",
        "one two three four five six"}},
      {"one two three four five six seven",
       "",
       {"one two three four five six seven", "one two three four five six"}},
      {"!!!", "", {"!!!"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(podcast_search_terms(c.title, c.author), c.terms) << c.title;
  ScrapeSettings s;
  EXPECT_EQ(
      podcast_search_url(s, "podcast", "Café & co", "SK"),
      "https://itunes.apple.com/search?media=podcast&entity=podcast&limit=10&term=Caf%C3%A9+%26+"
      "co&country=SK");
  EXPECT_EQ(podcast_search_url(s, "podcastEpisode", "x", ""),
            "https://itunes.apple.com/search?media=podcast&entity=podcastEpisode&limit=10&term=x");
}

Json result(const std::string& name, const std::string& artist, const std::string& feed) {
  return Json{{"collectionName", name}, {"artistName", artist}, {"feedUrl", feed}};
}

TEST(Podcast, DirectoryAnswers) {
  const std::string ten = "one two three four five six seven eight nine ten";
  struct {
    std::string label, title, author;
    Json results;
    std::optional<std::string> exact, candidate;
  } cases[] = {
      {"exact, author contained", "The Daily", "Jane Roe",
       Json::array({result("The Daily!", "Jane Roe Media", "https://f/1")}), "https://f/1",
       std::nullopt},
      {"exact, artist inside the author", "The Daily", "Jane Roe & Co",
       Json::array({result("the daily", "Jane Roe", "https://f/1")}), "https://f/1", std::nullopt},
      {"exact, no author", "The Daily", "", Json::array({result("The Daily", "", "https://f/1")}),
       "https://f/1", std::nullopt},
      {"exact refused, then loose", "The Daily", "Jane Roe",
       Json::array({result("The Daily", "Someone Else", "https://f/1"),
                    result("The Daily", "", "https://f/2"),
                    result("The Daily Extra", "Someone", "https://f/3")}),
       std::nullopt, "https://f/3"},
      {"loose whatever the artist", "The Daily Show", "Jane Roe",
       Json::array({result("The Daily", "Nobody", "https://f/1")}), std::nullopt, "https://f/1"},
      {"seven of ten words", ten, "",
       Json::array({result("one two three four five six seven other", "", "https://f/w")}),
       std::nullopt, "https://f/w"},
      {"six of ten words", ten, "",
       Json::array({result("one two three four five six other", "", "https://f/w")}), std::nullopt,
       std::nullopt},
      {"loose before words", ten, "",
       Json::array(
           {result("one two three four five six seven x", "", "https://f/w"),
            result("one two three four five six seven eight nine ten eleven", "", "https://f/l")}),
       std::nullopt, "https://f/l"},
      {"unusable feeds", "The Daily", "",
       Json::array({result("The Daily", "", "ftp://f/1"), result("The Daily", "", "htt"),
                    Json{{"collectionName", "The Daily"}, {"feedUrl", 5}}, Json("The Daily")}),
       std::nullopt, std::nullopt},
      {"track name when no collection name", "The Daily", "",
       Json::array({Json{{"trackName", "The Daily"}, {"feedUrl", "https://f/t"}}}), "https://f/t",
       std::nullopt},
      {"collection name not a text", "The Daily", "",
       Json::array(
           {Json{{"collectionName", 1}, {"trackName", "The Daily"}, {"feedUrl", "https://f/t"}}}),
       std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    DirectoryVerdict v = examine_directory_answer(Json{{"results", c.results}}, c.title, c.author);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(v.exact, c.exact) << c.label;
    EXPECT_EQ(v.candidate, c.candidate) << c.label;
    if (c.label == "exact refused, then loose") {
      EXPECT_EQ(err,
                "[RH SPO] name match but author differs: want 'janeroe' got 'someoneelse' "
                "(https://f/1)\n[RH SPO] name match but author differs: want 'janeroe' got '' "
                "(https://f/2)\n");
    }
  }
  EXPECT_EQ(examine_directory_answer(Json{{"results", 5}}, "x", "").candidate, std::nullopt);

  Json episodes{{"results",
                 {Json{{"trackName", "Other"}, {"feedUrl", "https://f/o"}},
                  Json{{"trackName", "The  Daily!"}, {"feedUrl", "https://f/e"}}}}};
  EXPECT_EQ(episode_answer_feed(episodes, "The Daily"), "https://f/e");
  EXPECT_EQ(episode_answer_feed(episodes, "Nothing"), std::nullopt);
}

TEST(Podcast, ShowPages) {
  struct {
    std::string page;
    std::optional<std::string> title;
    std::string author;
  } cases[] = {
      {fixture("podcast/show.html"), "The Daily Show & Friends", "Jane Roe"},
      {R"(<meta property="og:title" content="  "><meta property="og:description" )"
       R"(content="Episode · Jane Roe · x">)",
       std::nullopt, ""},
      {R"(<meta property="og:description" content=" podcast ·  Jane · ">)", std::nullopt, "Jane"},
      {R"(<meta property="og:description" content="Podcast">)", std::nullopt, ""},
      {R"(<meta property="og:description" content="Podcast ·  ">)", std::nullopt, ""},
      {R"(<meta property="og:title">)", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show_title_from_page(c.page), c.title) << c.page;
    EXPECT_EQ(show_author_from_page(c.page), c.author) << c.page;
  }
}

TEST(Podcast, FeedEpisodes) {
  EXPECT_EQ(fnv1a64_hex(""), "cbf29ce484222325");
  EXPECT_EQ(fnv1a64_hex("a"), "af63dc4c8601ec8c");

  testing::internal::CaptureStdout();
  auto posts = parse_podcast_feed(fixture("podcast/feed.xml"), std::nullopt, "https://feed.test");
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[0], (Json{{"id", "spo-" + fnv1a64_hex("ep-3-guid")},
                            {"audioUrl", "https://cdn.show.example/ep3.mp3?a=1&b=2"},
                            {"body", "Episode 3: Café\n\nThird episode & notes."},
                            {"imageUrl", "https://show.example/ep3.jpg"},
                            {"authorName", "Feed Channel Title"},
                            {"authorAvatar", "https://show.example/art.jpg"},
                            {"permalink", "https://show.example/episodes"},
                            {"publishedAt", "2024-01-01T09:00:00.000Z"},
                            {"tsUnknown", false}}));
  // The same link as the first item, but its own guid (written with an attribute).
  EXPECT_EQ(posts[1]["id"], "spo-" + fnv1a64_hex("ep-2-guid"));
  EXPECT_EQ(posts[1]["body"], "Episode 2\n\nSecond episode summary");
  EXPECT_EQ(posts[1]["audioUrl"], nullptr);
  EXPECT_EQ(posts[1]["imageUrl"], "https://show.example/art.jpg");
  EXPECT_EQ(posts[1]["publishedAt"], nullptr);
  EXPECT_EQ(posts[1]["tsUnknown"], true);
  // Markup only: the body is the title; a link that is no address: the channel permalink.
  EXPECT_EQ(posts[2]["body"], "Episode 1");
  EXPECT_EQ(posts[2]["id"], "spo-" + fnv1a64_hex("x"));
  EXPECT_EQ(posts[2]["permalink"], "https://feed.test");
  EXPECT_EQ(posts[2]["publishedAt"], "2024-01-01T10:00:00.000Z");

  auto titled = parse_podcast_feed(fixture("podcast/feed.xml"), "Looked Up", "p");
  EXPECT_EQ(titled[0]["authorName"], "Looked Up");
}

TEST(Podcast, FeedItemEdgeCases) {
  auto one = [](const std::string& item) {
    auto posts = parse_podcast_feed("<channel></channel>" + item, std::nullopt, "https://c");
    return posts.empty() ? Json() : posts[0];
  };
  const std::string t = "<title>T</title>";
  struct {
    std::string item;
    std::string key;  // what the id is the hash of
  } ids[] = {
      {"<item>" + t + "<guid>g1</guid><link>https://l</link></item>", "g1"},
      {"<item>" + t + "<guid isPermaLink=\"false\">g2</guid></item>", "g2"},
      {"<item>" + t + "<guid\n isPermaLink=\"true\">https://g3</guid></item>", "https://g3"},
      {"<item>" + t + "<guidance>no</guidance><guid>g4</guid></item>", "g4"},
      {"<item>" + t + "<guid></guid><link>https://l</link></item>", "https://l"},
      {"<item>" + t + "<guid/><link>https://l</link></item>", "https://l"},
      {"<item>" + t + "<guid><![CDATA[g5]]></guid></item>", "g5"},
      {"<item>" + t + "</item>", "T"},
  };
  for (const auto& c : ids) EXPECT_EQ(one(c.item)["id"], "spo-" + fnv1a64_hex(c.key)) << c.item;

  const std::string long_text(700, 'a');
  EXPECT_EQ(one("<item>" + t + "<description>" + long_text + "</description></item>")["body"],
            "T\n\n" + std::string(600, 'a'));
  EXPECT_EQ(
      one("<item " + std::string("x=\"1\">") + t + "<enclosure url=\"htt\"/></item>")["audioUrl"],
      nullptr);
  EXPECT_EQ(
      one("<item>" + t + "<enclosure type=\"a\">url=\"https://not/in/tag\"</item>")["audioUrl"],
      nullptr);
  EXPECT_EQ(one("<item>" + t + "<pubDate>June 1 2024</pubDate></item>")["tsUnknown"], true);
  EXPECT_EQ(one("<item><title>  </title></item>"), Json());
  EXPECT_EQ(one("<item>" + t), Json());  // not closed
  EXPECT_EQ(one("<item>\xff" + t + "</item>")["body"], "T");

  // Twelve items give ten posts; the channel's <image> serves as artwork.
  std::string feed = "<channel><image><url> https://art </url></image></channel>";
  for (int i = 0; i < 12; ++i) feed += "<item><title>E" + std::to_string(i) + "</title></item>";
  auto posts = parse_podcast_feed(feed, std::nullopt, "https://c");
  ASSERT_EQ(posts.size(), 10u);
  EXPECT_EQ(posts[0]["authorAvatar"], "https://art");
  EXPECT_EQ(posts[9]["body"], "E9");
}

Json search_answer(const std::vector<Json>& results) {
  return Json{{"resultCount", results.size()}, {"results", results}};
}

TEST(PodcastEndToEnd, ShowsFeedsOutcomesAndTheCache) {
  const std::string daily = show_id("Daily");
  const std::string gone = show_id("Gone");
  const std::string lost = show_id("Lost");
  const std::string embed = show_id("Embed");
  const std::string broken = show_id("Broken");
  auto server = test::FixtureServer::start(Json::array());
  ASSERT_TRUE(server.ok()) << server.error();
  const std::string base = (*server)->base_url();
  const std::string first_query =
      "media=podcast&entity=podcast&limit=10&term=The+Daily+Show+%26+Friends+Jane+Roe&country=SK";
  const std::string no_title = "<html><head></head><body>no title here</body></html>";
  ASSERT_TRUE(
      (*server)
          ->set_routes(Json::array({
              {{"path", "/show/" + daily}, {"bodyFile", "podcast/show.html"}},
              {{"path", "/search"},
               {"query", first_query},
               {"body",
                search_answer(
                    {result("The Daily Show & Friends", "Someone Else", base + "/feeds/wrong.xml"),
                     result("The Daily Show and Friends", "x", base + "/feeds/loose.xml"),
                     result("THE DAILY SHOW & FRIENDS", "Jane Roe Media",
                            base + "/feeds/daily.xml")})
                    .dump()}},
              {{"path", "/feeds/daily.xml"}, {"bodyFile", "podcast/feed.xml"}},
              {{"path", "/feeds/direct.xml"}, {"bodyFile", "podcast/feed.xml"}},
              {{"path", "/feeds/limited.xml"}, {"status", 429}},
              {{"path", "/feeds/missing.xml"}, {"status", 404}},
              {{"path", "/show/" + gone}, {"body", no_title}},
              {{"path", "/oembed"}, {"query", "url=" + base + "/show/" + gone}, {"status", 404}},
              {{"path", "/show/" + lost},
               {"body", "<meta property=\"og:title\" content=\"Lost Show\">"}},
              {{"path", "/show/" + embed}, {"body", no_title}},
              {{"path", "/oembed"},
               {"query", "url=" + base + "/show/" + embed},
               {"body", R"({"title": "  Embedded Title "})"}},
              {{"path", "/show/" + broken}, {"body", no_title}},
              {{"path", "/oembed"}, {"query", "url=" + base + "/show/" + broken}, {"status", 500}},
          }))
          .ok());
  Json settings{{"spotifyWeb", base},
                {"podcastSearch", base + "/search"},
                {"blockPrivateAddresses", false},
                {"scrapeTimeoutMs", 10000}};
  test::RhCallSession session(settings);

  Json show = session.scrape("Spotify", " " + daily + " ", "show");
  EXPECT_EQ(show["status"], "ok");
  ASSERT_EQ(show["posts"].size(), 3u);
  EXPECT_EQ(show["posts"][0]["authorName"], "The Daily Show & Friends");
  EXPECT_EQ(show["posts"][2]["permalink"], base + "/show/" + daily);

  Json direct = session.scrape("Spotify", "  " + base + "/feeds/direct.xml\n", "direct");
  EXPECT_EQ(direct["status"], "ok");
  ASSERT_EQ(direct["posts"].size(), 3u);
  EXPECT_EQ(direct["posts"][0]["authorName"], "Feed Channel Title");
  EXPECT_EQ(direct["posts"][2]["permalink"], base + "/feeds/direct.xml");

  struct {
    std::string input, source, status;
  } outcomes[] = {
      {base + "/feeds/limited.xml", "limited", "rate_limited"},
      {base + "/feeds/missing.xml", "missing", "ok"},
      {gone, "gone", "not_found"},  // oEmbed 404
      {lost, "lost", "not_found"},  // no feed in the directory
      {broken, "broken", "ok"},     // oEmbed 500
      {"ftp://feeds.test/x", "ftp", "not_found"},
  };
  for (const auto& c : outcomes) {
    Json payload = session.scrape("Spotify", c.input, c.source);
    EXPECT_EQ(payload["status"], c.status) << c.source;
    EXPECT_TRUE(payload["posts"].empty()) << c.source;
  }

  // A second scrape of the same show asks only for the feed.
  const std::size_t before = (*server)->requests().size();
  Json again = session.scrape("Spotify", daily, "again");
  EXPECT_EQ(again["posts"].size(), 3u);
  auto requests = (*server)->requests();
  ASSERT_EQ(requests.size(), before + 1);
  EXPECT_EQ(requests.back()["path"], "/feeds/daily.xml");
  EXPECT_EQ(test::FixtureServer::header(requests.back(), "Accept"),
            "application/rss+xml,application/xml,text/xml");
  // Without the looked-up title the feed's own channel title names the author.
  EXPECT_EQ(again["posts"][0]["authorName"], "Feed Channel Title");

  // The podcast-title command.
  struct {
    std::string id;
    Json answer;
  } titles[] = {
      {daily, {{"ok", "The Daily Show & Friends"}}},
      {embed, {{"ok", "Embedded Title"}}},
      {gone, {{"err", "not_found"}}},
      {broken, {{"err", "network"}}},
      {daily.substr(1), {{"err", "bad_id"}}},
      {daily + "0", {{"err", "bad_id"}}},
      {"Daily-" + daily.substr(6), {{"err", "bad_id"}}},
  };
  const std::size_t before_titles = (*server)->requests().size();
  for (const auto& c : titles)
    EXPECT_EQ(session.call("rh_spotify_show_title", {{"showId", c.id}}), c.answer) << c.id;
  EXPECT_EQ(session.call("rh_spotify_show_title", {{"showId", 5}})["err"],
            "invalid args `showId` for command `rh_spotify_show_title`: invalid type: integer `5`, "
            "expected a string");
  session.finish();
  // Bad ids made no request: one page for daily, page and oEmbed for the others.
  EXPECT_EQ((*server)->requests().size(), before_titles + 7);

  const std::string err = session.err();
  EXPECT_NE(err.find("[RH SPO] " + daily + " → The Daily Show & Friends → " + base +
                     "/feeds/daily.xml\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[RH SPO] " + daily + " → 3 episodes\n"), std::string::npos);
  EXPECT_NE(err.find("[RH SPO] " + base + "/feeds/direct.xml → 3 episodes\n"), std::string::npos);
  EXPECT_NE(err.find("[RH SPO] name match but author differs: want 'janeroe' got 'someoneelse' (" +
                     base + "/feeds/wrong.xml)\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[RH SPO] " + lost + " → \"Lost Show\": RSS feed not found (exclusive?)\n"),
            std::string::npos);
  EXPECT_NE(err.find("[RH SPO] feed status 404\n"), std::string::npos);
  EXPECT_NE(err.find("[RH SPO] oEmbed status 500\n"), std::string::npos);
  EXPECT_NE(
      err.find("[RH SPO] page 200 bytes " + std::to_string(no_title.size()) + " no og:title\n"),
      std::string::npos);
}

TEST(PodcastEndToEnd, DirectoryFeedsPassThePrivateAddressGuard) {
  const std::string id = show_id("Guarded");
  auto server = test::FixtureServer::start(Json::array());
  ASSERT_TRUE(server.ok()) << server.error();
  const std::string base = (*server)->base_url();
  ASSERT_TRUE((*server)
                  ->set_routes(Json::array({
                      {{"path", "/show/" + id}, {"bodyFile", "podcast/show.html"}},
                      {{"path", "/search"},
                       {"body", search_answer({result("The Daily Show & Friends", "Jane Roe",
                                                      base + "/feeds/daily.xml")})
                                    .dump()}},
                      {{"path", "/feeds/daily.xml"}, {"bodyFile", "podcast/feed.xml"}},
                  }))
                  .ok());
  test::RhCallSession session(Json{{"spotifyWeb", base},
                                   {"podcastSearch", base + "/search"},
                                   {"blockPrivateAddresses", true},
                                   {"scrapeTimeoutMs", 10000}});
  Json guarded = session.scrape("Spotify", id, "guarded");
  EXPECT_EQ(guarded["status"], "ok");
  EXPECT_TRUE(guarded["posts"].empty());
  // An address the user typed is fetched as given.
  Json typed = session.scrape("Spotify", base + "/feeds/daily.xml", "typed");
  EXPECT_EQ(typed["posts"].size(), 3u);
  session.finish();
  EXPECT_NE(session.err().find("[RH SPO] feed HTTP error: refused to connect to the private "
                               "address 127.0.0.1"),
            std::string::npos)
      << session.err();
  int feed_requests = 0;
  for (const Json& request : (*server)->requests())
    if (request["path"] == "/feeds/daily.xml") ++feed_requests;
  EXPECT_EQ(feed_requests, 1);
}

TEST(PodcastEndToEnd, TitleCommandWithoutAClient) {
  test::TempDir dir;
  test::RhCallSession session(Json{{"extraCaFile", (dir.path() / "missing.pem").string()}});
  EXPECT_EQ(session.call("rh_spotify_show_title", {{"showId", show_id("x")}}),
            (Json{{"err", "no_client"}}));
}

}  // namespace
}  // namespace rh::scrape
