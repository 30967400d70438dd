// The podcast scraper: the inputs it refuses, and the whole road through rh-call (show ids,
// feed addresses, outcomes, the feed-address cache, the private-address guard) with the
// podcast-title command.
#include "scrape/podcast/podcast.h"

#include <gtest/gtest.h>

#include "scrape/podcast/show_page.h"
#include "scrape/podcast_directory_result.h"
#include "scrape/rh_call_session.h"
#include "support/fixture_server.h"

namespace rh::scrape {
namespace {

// A show id of 22 characters beginning with `prefix`.
std::string show_id(const std::string& prefix) {
  // The subtraction is unsigned, so a prefix longer than 22 would wrap round to a huge count.
  // "Daily" gets 17 zeros, which keep the id purely alphanumeric.
  return prefix + std::string(22 - prefix.size(), '0');
}

TEST(Podcast, InputsThatAreRefused) {
  // One valid id, then the same id one character short, one too long and with a hyphen. The row
  // with \xc3\xa9 is 22 bytes long, so its length passes and only the non-ASCII letter can refuse
  // it.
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

Json search_answer(const std::vector<Json>& results) {
  return Json{{"resultCount", results.size()}, {"results", results}};
}

// One session runs all the steps, and their order matters: the first scrape of the daily show
// fills the cache that the later "again" scrape depends on, and the request counts are differences
// between two moments of the same server log.
TEST(PodcastEndToEnd, ShowsFeedsOutcomesAndTheCache) {
  const std::string daily = show_id("Daily");
  const std::string gone = show_id("Gone");
  const std::string lost = show_id("Lost");
  const std::string embed = show_id("Embed");
  const std::string broken = show_id("Broken");
  auto server = test::FixtureServer::start(Json::array());
  ASSERT_TRUE(server.ok()) << server.error();
  const std::string base = (*server)->base_url();
  // The title and author read from the show page are joined into one search term, with spaces as
  // "+" and the ampersand as "%26". The route below is keyed on this exact query.
  const std::string first_query =
      "media=podcast&entity=podcast&limit=10&term=The+Daily+Show+%26+Friends+Jane+Roe&country=SK";
  const std::string no_title = "<html><head></head><body>no title here</body></html>";
  // The search lists three candidates, and only the last may win. The first has the right title
  // but the wrong author. The second normalizes to "thedailyshowandfriends" instead of
  // "thedailyshowfriends". The third differs only in case, and its author "janeroemedia" contains
  // the wanted "janeroe".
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

  // The spaces around the id must be trimmed before its length is checked, or it would count as 24
  // characters and be refused.
  Json show = session.scrape("Spotify", " " + daily + " ", "show");
  EXPECT_EQ(show["status"], "ok");
  ASSERT_EQ(show["posts"].size(), 3u);
  // The title found on the show page takes precedence over the channel title inside the feed.
  EXPECT_EQ(show["posts"][0]["authorName"], "The Daily Show & Friends");
  EXPECT_EQ(show["posts"][2]["permalink"], base + "/show/" + daily);

  Json direct = session.scrape("Spotify", "  " + base + "/feeds/direct.xml\n", "direct");
  EXPECT_EQ(direct["status"], "ok");
  ASSERT_EQ(direct["posts"].size(), 3u);
  // The same feed file as above, but a typed address has no show page behind it, so the channel
  // title names the author and the permalink below falls back to the feed's own address.
  EXPECT_EQ(direct["posts"][0]["authorName"], "Feed Channel Title");
  EXPECT_EQ(direct["posts"][2]["permalink"], base + "/feeds/direct.xml");

  // Only a definite answer becomes "not_found". A feed's 404 or an oEmbed 500 is logged, and the
  // scrape still ends "ok" with no posts, while a 429 is passed on as "rate_limited".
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
  // Exactly one more request: the cached feed address spares both the show page and the directory
  // search.
  ASSERT_EQ(requests.size(), before + 1);
  EXPECT_EQ(requests.back()["path"], "/feeds/daily.xml");
  EXPECT_EQ(test::FixtureServer::header(requests.back(), "Accept"),
            "application/rss+xml,application/xml,text/xml");
  // Without the looked-up title the feed's own channel title names the author.
  EXPECT_EQ(again["posts"][0]["authorName"], "Feed Channel Title");

  // The podcast-title command.
  struct {
    // The page's og:title is tried first and oEmbed second, with the title trimmed. Unlike a
    // scrape, this command reports the oEmbed 500 as an error, "network". The bad ids are 21
    // characters, 23 characters, and 22 with a hyphen in sixth place.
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
  // The daily show still costs one page request after its scrapes, so the cached feed address does
  // not serve for the title: 1 + 3 × 2 = 7.
  const std::size_t before_titles = (*server)->requests().size();
  for (const auto& c : titles)
    EXPECT_EQ(session.call("rh_spotify_show_title", {{"showId", c.id}}), c.answer) << c.id;
  // A wrong type fails while the arguments are read, before the id check, so the answer is not
  // "bad_id" and no request is added to the count.
  EXPECT_EQ(session.call("rh_spotify_show_title", {{"showId", 5}})["err"],
            "invalid args `showId` for command `rh_spotify_show_title`: invalid type: integer `5`, "
            "expected a string");
  // Waits for the process to exit, so the log read below is complete.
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
  // The log shows both authors in normalized form, lower case without spaces, which is the form
  // they are compared in.
  EXPECT_NE(err.find("[RH SPO] name match but author differs: want 'janeroe' got 'someoneelse' (" +
                     base + "/feeds/wrong.xml)\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[RH SPO] " + lost + " → \"Lost Show\": RSS feed not found (exclusive?)\n"),
            std::string::npos);
  EXPECT_NE(err.find("[RH SPO] feed status 404\n"), std::string::npos);
  EXPECT_NE(err.find("[RH SPO] oEmbed status 500\n"), std::string::npos);
  // The byte count is that of the body as served, so it is taken from no_title itself.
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
  // A refused connection is treated like a failed feed request: status "ok", no posts, and the
  // reason only in the log.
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
  // The single request belongs to the typed address. A second one would mean the guarded scrape
  // had reached the server before being refused.
  EXPECT_EQ(feed_requests, 1);
}

TEST(PodcastEndToEnd, TitleCommandWithoutAClient) {
  // Declared before the session, so it is destroyed after it and the process has exited by then.
  test::TempDir dir;
  test::RhCallSession session(Json{{"extraCaFile", (dir.path() / "missing.pem").string()}});
  // The certificate file does not exist, so no HTTP client can be built. The id is well formed,
  // which rules out "bad_id" as the answer.
  EXPECT_EQ(session.call("rh_spotify_show_title", {{"showId", show_id("x")}}),
            (Json{{"err", "no_client"}}));
}

}  // namespace
}  // namespace rh::scrape
