// The scrape command, the worker and the result event: at the C++ level on the test app,
// and end to end through rh-call against the loopback fixture server.
#include "scrape/worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "scrape/client/image_inline.h"
#include "support/fixture_server.h"
#include "support/test_app.h"

namespace rh::scrape {
namespace {

namespace fs = std::filesystem;

// --- C++ level --------------------------------------------------------------------------

// Collects the "rh-scraped-posts" events the shell emits.
class EventLog {
 public:
  // The observer captures this log by its address, so the log must stay alive and unmoved while
  // the shell can still emit. Events under other names are dropped, which keeps the counts in the
  // tests exact.
  explicit EventLog(shell::Shell& shell) {
    shell.set_emit_observer([this](const std::string& event, const Json& payload) {
      if (event != "rh-scraped-posts") return;
      // An emit may come from a worker's thread while the test reads the log, so both sides take
      // the same mutex.
      std::lock_guard lock(mu_);
      events_.push_back(payload);
    });
  }
  // Returns a copy made under the lock, so callers can index and iterate without holding it. An
  // event that arrives later is not in the copy, which is why tests call settle first when work is
  // still running.
  std::vector<Json> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<Json> events_;
};

// Waits until the shell has no pending work (bounded, so a bug cannot hang the suite).
void settle(test::TestApp& app) {
  // 3000 rounds of 10 ms give about 30 seconds. Running out of time is not reported here: the
  // function just returns and the caller's own checks fail.
  for (int i = 0; i < 3000 && app.shell().work().pending() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Fills the fields a worker needs but leaves work empty, so such a job does not count as pending
// until a test adds a guard. shared_from_this requires that the shell is already owned by a
// shared_ptr.
ScrapeJob job_for(test::TestApp& app, std::string network, std::string source) {
  ScrapeJob job;
  job.network = std::move(network);
  job.profile_name = "someone";
  job.source_id = std::move(source);
  job.shell = app.shell().shared_from_this();
  return job;
}

// Network names are matched exactly: a lower-case "facebook" and a "Bluesky " with a trailing
// space both end as unknown. Having no scraper is not a failure, so the status stays Ok with no
// posts. The mobile-only notice goes to stdout and the unknown-network line to stderr.
TEST(ScrapeWorker, NetworksWithoutAScraper) {
  ScrapeSettings s;
  struct {
    std::string network;
    std::string out, err;
  } cases[] = {
      {"TikTok", "[RH TT] TikTok scraping is mobile-only for now\n", ""},
      {"Threads", "[RH TH] Threads scraping is mobile-only for now\n", ""},
      {"Foo", "", "[RH] Unknown network: Foo\n"},
      {"facebook", "", "[RH] Unknown network: facebook\n"},
      {"Bluesky ", "", "[RH] Unknown network: Bluesky \n"},
  };
  for (const auto& c : cases) {
    ScrapeJob job;
    job.network = c.network;
    // Both captures start before the call and are fetched in each round, because gtest allows one
    // active capture per stream.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ScrapeOutcome out = run_network_scraper(job, s);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_TRUE(out.posts.empty());
    EXPECT_EQ(out.status, ScrapeStatus::Ok);
  }
}

// Compares the serialized text, since that is what shows the key order. The post is built as id,
// body and comes out as body, id, so the sorting reaches nested objects too. A job whose quick was
// never set is written as false.
TEST(ScrapeWorker, PayloadKeysAreSorted) {
  ScrapeJob job;
  job.network = "Foo";
  job.source_id = "s1";
  ScrapeOutcome outcome{{Json{{"id", "x"}, {"body", "b"}}}, ScrapeStatus::RateLimited};
  EXPECT_EQ(to_json_text(scraped_posts_payload(job, outcome)),
            R"({"network":"Foo","posts":[{"body":"b","id":"x"}],"quick":false,)"
            R"("sourceId":"s1","status":"rate_limited"})");
}

// The second list holds one post with an avatar and one without the key, and the step still leaves
// both alone. An avatar that is present but null does start a lookup, as
// FailedAvatarLookupLogsNone shows.
TEST(ScrapeWorker, AvatarStepNeedsAPostWithoutAvatar) {
  ScrapeSettings s;
  // A lookup sent here would fail and print a None line, so empty output shows that no lookup was
  // tried.
  s.bluesky_api = "http://127.0.0.1:1";
  std::vector<std::vector<ScrapedPost>> cases = {
      {},
      {Json{{"id", "a"}, {"authorAvatar", "https://x/a.jpg"}}, Json{{"id", "b"}}},
  };
  for (auto& posts : cases) {
    // The step edits the list in place, so a copy is needed to prove that nothing changed.
    auto before = posts;
    testing::internal::CaptureStdout();
    apply_avatar_step("Bluesky", "alice.example.com", posts, s);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(posts, before);
  }
  // Networks without an avatar lookup never run the step.
  std::vector<ScrapedPost> posts = {Json{{"id", "p"}}};
  testing::internal::CaptureStdout();
  apply_avatar_step("Pinterest", "x", posts, s);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A failed lookup is only logged: the post is kept and its avatar stays null. The log line prints
// the profile name as it was passed, capital letter included.
TEST(ScrapeWorker, FailedAvatarLookupLogsNone) {
  ScrapeSettings s;
  s.bluesky_api = "http://127.0.0.1:1";  // nothing listens: the lookup fails
  s.scrape_timeout_ms = 5000;
  std::vector<ScrapedPost> posts = {Json{{"id", "p"}, {"authorAvatar", nullptr}}};
  testing::internal::CaptureStdout();
  apply_avatar_step("Bluesky", "Alice", posts, s);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[RH AVATAR] Bluesky Alice → None\n");
  EXPECT_EQ(posts[0]["authorAvatar"], nullptr);
}

// Two commands share one sourceId, and each must still produce its own event: results are not
// merged or dropped by source.
TEST(ScrapeWorker, OneEventPerCommandWhileMainExists) {
  test::TestApp app;
  EventLog log(app.shell());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto a = app.call("rh_scrape_profile",
                    {{"network", "Foo"}, {"profileName", "p"}, {"sourceId", "same"}});
  auto b = app.call(
      "rh_scrape_profile",
      {{"network", "TikTok"}, {"profileName", "p"}, {"sourceId", "same"}, {"quick", true}});
  // The commands can return before their work is done, so the captures and the log are read only
  // after the pending count has dropped to zero.
  settle(app);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(b.ok()) << b.error();
  // The command's answer is null; the posts travel only in the event.
  EXPECT_EQ(*a, Json());
  EXPECT_NE(out.find("[RH] rh_scrape_profile (HTTP): network=Foo, profile=p, quick=None\n"),
            std::string::npos);
  EXPECT_NE(out.find("[RH] rh_scrape_profile (HTTP): network=TikTok, profile=p, quick=Some(true)"),
            std::string::npos);
  EXPECT_NE(out.find("[RH] ✅ p (Foo) → 0 posts, status=ok\n"), std::string::npos);
  EXPECT_NE(err.find("[RH] Unknown network: Foo\n"), std::string::npos);

  auto events = log.events();
  ASSERT_EQ(events.size(), 2u);
  std::map<std::string, Json> by_network;
  // Both events carry the same sourceId and may arrive in either order, so they are told apart by
  // network.
  for (const Json& e : events) by_network[e["network"].get<std::string>()] = e;
  // A quick argument that was left out is logged as None but reaches the payload as false.
  EXPECT_EQ(by_network["Foo"], (Json{{"network", "Foo"},
                                     {"posts", Json::array()},
                                     {"quick", false},
                                     {"sourceId", "same"},
                                     {"status", "ok"}}));
  EXPECT_EQ(by_network["TikTok"]["quick"], true);
}

TEST(ScrapeWorker, NoEventWithoutMainButTheResultLine) {
  test::TestApp app;
  EventLog log(app.shell());
  ASSERT_TRUE(app.shell().destroy_window("main").ok());
  app.backend().sync();
  // Stops the test if the window survived, because the empty event log below would otherwise say
  // nothing about a missing main window.
  ASSERT_FALSE(app.shell().has_window("main"));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The worker runs on this thread, so its output is complete when it returns and no settle is
  // needed.
  scrape_profile_worker(job_for(app, "Threads", "s9"), ScrapeSettings{});
  scrape_profile_worker(job_for(app, "Nope", "s10"), ScrapeSettings{});
  std::string out = testing::internal::GetCapturedStdout();
  // The text is not checked, but fetching it ends the capture that was started above.
  testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("[RH] ✅ someone (Threads) → 0 posts, status=ok\n"), std::string::npos);
  EXPECT_NE(out.find("[RH] ✅ someone (Nope) → 0 posts, status=ok\n"), std::string::npos);
  EXPECT_TRUE(log.events().empty());
}

TEST(ScrapeWorker, WorkerHoldsPendingWorkUntilItEnds) {
  test::TestApp app;
  ScrapeJob job = job_for(app, "TikTok", "s");
  // The guard raises the pending count to 1 for as long as it lives, which is what settle watches.
  job.work.emplace(app.shell().work().guard());
  EXPECT_EQ(app.shell().work().pending(), 1);
  testing::internal::CaptureStdout();
  // Moving the job hands the guard to the worker. A guard left behind in this test would keep the
  // count at 1 after the call.
  scrape_profile_worker(std::move(job), ScrapeSettings{});
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(app.shell().work().pending(), 0);
}

// This command passes posts on as given. The first call sends an object, {"a":1}, which is logged
// as 0 posts yet arrives unchanged in the event; the second sends an array of two and is logged as
// 2. No quick or status is added to the payload.
TEST(ScrapeWorker, LegacyPostCommand) {
  test::TestApp app;
  EventLog log(app.shell());
  testing::internal::CaptureStdout();
  auto r = app.call("rh_post_received",
                    {{"network", "Bluesky"}, {"sourceId", "s1"}, {"posts", {{"a", 1}}}});
  auto r2 = app.call("rh_post_received",
                     {{"network", "X"}, {"sourceId", "s2"}, {"posts", Json::array({1, 2})}});
  settle(app);
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(r.ok() && r2.ok());
  EXPECT_NE(out.find("[RH] rh_post_received (legacy IPC): network=Bluesky, source=s1, posts=0\n"),
            std::string::npos);
  EXPECT_NE(out.find("network=X, source=s2, posts=2\n"), std::string::npos);
  auto events = log.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (Json{{"network", "Bluesky"}, {"sourceId", "s1"}, {"posts", {{"a", 1}}}}));
}

// --- End to end through rh-call ---------------------------------------------------------

struct CallOutput {
  std::vector<Json> answers;
  // A second event for the same source would overwrite the first here, so event_count is kept
  // beside the map to reveal duplicates.
  std::map<std::string, Json> events;  // payloads by sourceId
  int event_count = 0;
  // Unparsed lines, kept because the key order is checked on the text as it was printed.
  std::vector<std::string> raw_events;
  std::string out, err;
};

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string, not
// an error.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs all commands through one rh-call process, one JSON line each, then sorts its output lines
// into answers and events. The server must be running for the whole call.
CallOutput run_rh_call(const test::FixtureServer& server, const Json& settings,
                       const std::vector<Json>& commands) {
  test::TempDir home;
  fs::path dir = home.path();
  {
    // The inner block closes the command file before the process starts; lines still in the
    // stream's buffer would otherwise be missing from its input.
    std::ofstream(dir / "settings.json") << settings.dump();
    std::ofstream in(dir / "in.jsonl");
    for (const Json& c : commands) in << c.dump() << "\n";
  }
  // XDG_DATA_HOME points into the temporary directory, which keeps the run away from the user's
  // own data. The two output streams go to separate files so that log lines cannot mix with the
  // JSON.
  std::string command = "RAVLOHUB_SETTINGS='" + (dir / "settings.json").string() +
                        "' XDG_DATA_HOME='" + dir.string() + "' '" + RH_CALL_PATH + "' < '" +
                        (dir / "in.jsonl").string() + "' > '" + (dir / "out.txt").string() +
                        "' 2> '" + (dir / "err.txt").string() + "'";
  int rc = std::system(command.c_str());
  // An ASSERT cannot be used in a function that returns a value, so a failed run is recorded here
  // and the output is still read.
  EXPECT_EQ(rc, 0) << command;
  (void)server;
  CallOutput output;
  output.out = read_text(dir / "out.txt");
  output.err = read_text(dir / "err.txt");
  std::istringstream lines(output.out);
  for (std::string line; std::getline(lines, line);) {
    // Standard output holds the JSON lines only; the log lines are on standard error.
    auto value = parse_json(line);
    // A line that is not JSON fails the test but is skipped, so the remaining lines are still
    // collected.
    EXPECT_TRUE(value) << line;
    if (!value) continue;
    if (value->contains("event")) {
      ++output.event_count;
      output.raw_events.push_back(line);
      output.events[(*value)["payload"]["sourceId"].get<std::string>()] = (*value)["payload"];
    } else {
      output.answers.push_back(*value);
    }
  }
  return output;
}

// The three addresses that are fetched point at the fixture server. The .test hosts are used to
// build links, so their appearance in a result shows which setting the link came from. Private
// addresses must be allowed because the server is on loopback.
Json fixture_settings(const test::FixtureServer& server) {
  std::string base = server.base_url();
  return Json{{"blueskyApi", base},
              {"blueskyWeb", "https://bsky.test"},
              {"pinterestWeb", base},
              {"googleNews", base},
              {"siteIcons", "https://icons.test"},
              {"blockPrivateAddresses", false},
              {"extraCaFile", server.ca_file()},
              {"previewPauseMs", 1},
              {"scrapeTimeoutMs", 10000}};
}

Json scrape(const std::string& network, const std::string& profile, const std::string& source) {
  return Json{{"cmd", "rh_scrape_profile"},
              {"args", {{"network", network}, {"profileName", profile}, {"sourceId", source}}}};
}

// Without a query the key is left out altogether. The extra members are merged last, so they win
// over path and query if a name repeats.
Json route(std::string path, std::optional<std::string> query, Json extra) {
  Json r{{"path", std::move(path)}};
  if (query) r["query"] = *query;
  r.update(extra);
  return r;
}

TEST(ScrapeCommandEndToEnd, EveryNetworkAndOutcome) {
  const std::string feed = "/xrpc/app.bsky.feed.getAuthorFeed";
  // Routes for the feed differ only in their query, so a changed limit, filter or actor spelling
  // finds no route and the outcome checks below fail.
  const std::string feed_query = "&limit=30&filter=posts_no_replies";
  // The hostile bodies are 100000 nested arrays, a 50000000-byte reply, and a feed item with bytes
  // that are not UTF-8. That last one is given in base64 because a JSON string cannot carry such
  // bytes.
  Json routes = Json::array({
      route(feed, "actor=alice.example.com" + feed_query, {{"bodyFile", "bluesky/feed.json"}}),
      route(feed, "actor=limited.example" + feed_query, {{"status", 429}}),
      route(feed, "actor=gone.example" + feed_query, {{"status", 404}}),
      route(feed, "actor=bad.example" + feed_query, {{"status", 400}}),
      route(feed, "actor=broken.example" + feed_query, {{"status", 502}}),
      route(feed, "actor=deep.example" + feed_query,
            {{"body", std::string(100000, '[') + std::string(100000, ']')}}),
      route(feed, "actor=huge.example" + feed_query, {{"bodyBytes", 50000000}}),
      route("/xrpc/app.bsky.actor.getProfile", "actor=alice.example.com",
            {{"bodyFile", "bluesky/profile.json"}}),
      route("/some.user/feed.rss", std::nullopt, {{"bodyFile", "pinterest/feed.rss"}}),
      route("/limited/feed.rss", std::nullopt, {{"status", 429}}),
      route("/rss", "hl=sk&gl=SK&ceid=SK:sk", {{"bodyFile", "google_news/rss.xml"}}),
      route("/rss", "hl=cs&gl=CZ&ceid=CZ:cs", {{"status", 429}}),
      route("/rss", "hl=de&gl=DE&ceid=DE:de",
            {{"bodyBase64",
              base64_encode("<item><title>Bad \xff\xfe bytes</title><link>https://n/1</link>"
                            "<pubDate>Mon, 01 Jan 999999999999 10:00:00 GMT</pubDate></item>")}}),
  });
  auto server = test::FixtureServer::start(routes);
  ASSERT_TRUE(server.ok()) << server.error();
  Json settings = fixture_settings(**server);

  // Each sourceId is used once, since the results are looked up by it. Several names are
  // deliberately untidy: " @Alice.Example.COM " has to reach the route for alice.example.com, and
  // "Some.User" the one for /some.user/feed.rss.
  std::vector<Json> commands = {
      scrape("Bluesky", " @Alice.Example.COM ", "bsky-ok"),
      scrape("Bluesky", "limited.example", "bsky-429"),
      scrape("Bluesky", "gone.example", "bsky-404"),
      scrape("Bluesky", "bad.example", "bsky-400"),
      scrape("Bluesky", "broken.example", "bsky-502"),
      scrape("Bluesky", "deep.example", "bsky-deep"),
      scrape("Bluesky", "huge.example", "bsky-huge"),
      scrape("Bluesky", "a b", "bsky-name"),
      scrape("Pinterest", "Some.User", "pin-ok"),
      scrape("Pinterest", "nobody", "pin-404"),
      scrape("Pinterest", "limited", "pin-429"),
      scrape("Pinterest", "a+b", "pin-name"),
      scrape("GoogleNews", "sk", "gn-ok"),
      scrape("GoogleNews", "CZ", "gn-429"),
      scrape("GoogleNews", "USA", "gn-name"),
      scrape("GoogleNews", "de", "gn-hostile"),
      scrape("TikTok", "x", "tt"),
      scrape("Threads", "x", "th"),
      scrape("Foo", "x", "foo"),
  };
  // This sets quick on the Foo command, which must stay last in the list for the check on "foo"
  // below.
  commands.back()["args"]["quick"] = true;
  CallOutput out = run_rh_call(**server, settings, commands);

  // Exactly one answer (null) and one event per command, keys in sorted order.
  ASSERT_EQ(out.answers.size(), commands.size()) << out.out << out.err;
  for (const Json& a : out.answers) EXPECT_EQ(a, (Json{{"ok", nullptr}}));
  EXPECT_EQ(out.event_count, static_cast<int>(commands.size()));
  // With 19 commands, 19 events and 19 distinct sources, no source can have a missing or doubled
  // event.
  ASSERT_EQ(out.events.size(), commands.size());
  for (const std::string& raw : out.raw_events) {
    std::size_t n = raw.find("\"network\""), p = raw.find("\"posts\""), q = raw.find("\"quick\""),
                s = raw.find("\"sourceId\""), st = raw.find("\"status\"");
    EXPECT_TRUE(n < p && p < q && q < s && s < st) << raw;
  }
  auto status = [&](const std::string& source) {
    return out.events[source]["status"].get<std::string>();
  };
  // A source that is not in the map would count as 0 posts, so each zero count is paired with a
  // status check, which would throw on a missing payload.
  auto count = [&](const std::string& source) { return out.events[source]["posts"].size(); };

  // Bluesky: posts with the avatar step's avatar on every post.
  EXPECT_EQ(status("bsky-ok"), "ok");
  ASSERT_EQ(count("bsky-ok"), 3u);
  for (const Json& post : out.events["bsky-ok"]["posts"])
    EXPECT_EQ(post["authorAvatar"], "https://cdn.example/avatar/alice.jpg");
  EXPECT_EQ(out.events["bsky-ok"]["posts"][0]["permalink"],
            "https://bsky.test/profile/alice.example.com/post/3kpinned");
  // The log prints the name as typed, with its spaces and capitals, although the request used the
  // normalized form.
  EXPECT_NE(out.err.find("[RH AVATAR] Bluesky  @Alice.Example.COM  → "
                         "Some(\"https://cdn.example/avatar/alice.jpg\")\n"),
            std::string::npos)
      << out.err;
  EXPECT_NE(out.err.find("[RH] ✅  @Alice.Example.COM  (Bluesky) → 3 posts, status=ok\n"),
            std::string::npos);
  EXPECT_EQ(status("bsky-429"), "rate_limited");
  EXPECT_EQ(status("bsky-404"), "not_found");
  // A 400 is treated like a 404: the profile counts as not found.
  EXPECT_EQ(status("bsky-400"), "not_found");
  // Server errors, unreadable JSON and failed transfers all leave the status at ok with no posts;
  // only the log line tells them apart from an empty profile.
  EXPECT_EQ(status("bsky-502"), "ok");
  EXPECT_NE(out.err.find("[RH BSKY] unexpected status 502\n"), std::string::npos);
  EXPECT_EQ(status("bsky-deep"), "ok");
  EXPECT_NE(out.err.find("[RH BSKY] JSON parse error: "), std::string::npos) << out.err << out.out;
  EXPECT_EQ(status("bsky-huge"), "ok");
  EXPECT_NE(out.err.find("[RH BSKY] HTTP error: "), std::string::npos);
  EXPECT_EQ(status("bsky-name"), "not_found");
  for (const char* source :
       {"bsky-429", "bsky-404", "bsky-400", "bsky-502", "bsky-deep", "bsky-huge", "bsky-name"})
    EXPECT_EQ(count(source), 0u) << source;

  // Pinterest.
  EXPECT_EQ(status("pin-ok"), "ok");
  EXPECT_EQ(count("pin-ok"), 3u);
  EXPECT_NE(out.err.find("[RH PIN] some.user → 3 pins\n"), std::string::npos);
  EXPECT_EQ(status("pin-404"), "not_found");  // no route: the server answers 404
  EXPECT_EQ(status("pin-429"), "rate_limited");
  EXPECT_EQ(status("pin-name"), "not_found");

  // Google News.
  EXPECT_EQ(status("gn-ok"), "ok");
  EXPECT_EQ(count("gn-ok"), 4u);
  EXPECT_EQ(out.events["gn-ok"]["posts"][0]["authorAvatar"],
            "https://icons.test/s2/favicons?domain=www.outlet.example&sz=128");
  // The rate limit is served only for hl=cs&gl=CZ, so this result also proves that "CZ" was turned
  // into that language and country pair.
  EXPECT_EQ(status("gn-429"), "rate_limited");
  EXPECT_EQ(status("gn-name"), "not_found");
  EXPECT_EQ(status("gn-hostile"), "ok");
  ASSERT_EQ(count("gn-hostile"), 1u);
  // Each of the two invalid bytes becomes its own replacement character, and the rest of the title
  // survives.
  EXPECT_EQ(out.events["gn-hostile"]["posts"][0]["body"], "Bad \uFFFD\uFFFD bytes");
  // The year 999999999999 cannot be used as a date, so the time is null while the post itself is
  // kept.
  EXPECT_EQ(out.events["gn-hostile"]["posts"][0]["publishedAt"], nullptr);

  // Networks without a scraper.
  EXPECT_NE(out.err.find("[RH TT] TikTok scraping is mobile-only for now\n"), std::string::npos);
  EXPECT_NE(out.err.find("[RH TH] Threads scraping is mobile-only for now\n"), std::string::npos);
  EXPECT_NE(out.err.find("[RH] Unknown network: Foo\n"), std::string::npos);
  for (const char* source : {"tt", "th", "foo"}) {
    EXPECT_EQ(status(source), "ok");
    EXPECT_EQ(count(source), 0u);
  }
  EXPECT_EQ(out.events["foo"]["quick"], true);
  EXPECT_EQ(out.events["tt"]["quick"], false);

  // Requests: names went out normalized; unusable names made none.
  int bluesky_feed_requests = 0;
  for (const Json& request : (*server)->requests()) {
    if (request["path"] == feed) ++bluesky_feed_requests;
    EXPECT_NE(request["path"], "/a+b/feed.rss");
  }
  // Eight Bluesky commands were sent, and "a b" is refused before any request, which leaves 7. The
  // count would also rise if a failed feed were requested again. The avatar lookup uses another
  // path and is not counted.
  EXPECT_EQ(bluesky_feed_requests, 7);
}

}  // namespace
}  // namespace rh::scrape
