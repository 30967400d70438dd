/*
 * Drives a headless app through its command calls and checks what comes back: a JSON answer, or an
 * error whose exact wording is part of the expectation. The first tests cover name lookup,
 * argument checks and the key-value store, the later ones task scheduling, startup and event
 * delivery. Apart from the death test, which calls build_app itself, the tests construct their own
 * TestApp, so stored keys and listeners do not carry over. Where work runs on other threads, a
 * latch or a backend sync comes before the check.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <latch>

#include "app/commands.h"
#include "app/startup.h"
#include "support/test_app.h"

namespace rh {
namespace {

namespace fs = std::filesystem;

// The name is echoed unaltered, so a trailing space or newline in it must show up in the error
// too.
std::string not_found(const std::string& name) { return "Command " + name + " not found"; }

TEST(Dispatch, OnlyExactNamesAreCommands) {
  test::TestApp app;
  // Near misses of one real name: case, trailing whitespace, a prefix, one letter too many. A
  // lookup that trimmed, folded case or matched prefixes would accept at least one of them.
  for (std::string name : {"RH_KV_GET", "Rh_kv_get", "rh_kv_get ", "rh_kv", "rh_kv_gett", "",
                           "plugin", "rh_kv_get\n"}) {
    // The argument is one that rh_kv_get accepts, which leaves the name as the only reason for
    // refusal.
    auto r = app.call(name, {{"key", "a"}});
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error(), not_found(name));
  }
  // Adding or removing a table entry means changing this number as well.
  EXPECT_EQ(app::command_table().size(), 18u);
}

// Every command's arguments, read in order: the first missing or mistyped one wins and
// the body does not run.
TEST(Dispatch, ArgumentsAndDesktopStubs) {
  test::TestApp app;
  struct Case {
    std::string cmd;
    Json args;
    // An engaged optional holding Json() means success with a null answer; nullopt means the call
    // must fail with `error`.
    std::optional<Json> ok;  // the answer, or
    std::string error;       // the error text
  } cases[] = {
      {"rh_set_rss_notifications", {{"enabled", true}}, Json(), ""},
      {"rh_set_rss_notifications",
       {{"enabled", "true"}},
       std::nullopt,
       "invalid args `enabled` for command `rh_set_rss_notifications`: invalid type: string "
       "\"true\", expected a boolean"},
      {"rh_watch_sync", {{"itemsJson", "not json at all ["}}, Json(), ""},
      {"rh_watch_sync",
       {{"itemsJson", Json::array()}},
       std::nullopt,
       "invalid args `itemsJson` for command `rh_watch_sync`: invalid type: sequence, expected a "
       "string"},
      {"rh_request_review", {{"anything", 1}}, Json(), ""},
      {"rh_share_text", {{"text", "t"}, {"title", "x"}}, Json(), ""},
      {"rh_share_text",
       {{"title", 5}},
       std::nullopt,
       "invalid args `text` for command `rh_share_text`: command rh_share_text missing required "
       "key text"},
      {"rh_podcast_playback",
       {{"state", "playing"}, {"title", "t"}, {"positionMs", 1500}, {"durationMs", -1}},
       Json(),
       ""},
      {"rh_podcast_playback",
       {{"state", "playing"}, {"title", "t"}, {"positionMs", 1.5}, {"durationMs", 1}},
       std::nullopt,
       "invalid args `positionMs` for command `rh_podcast_playback`: invalid type: floating point "
       "`1.5`, expected i64"},
      {"rh_podcast_playback",
       {{"state", "playing"},
        {"title", "t"},
        {"positionMs", 1},
        {"durationMs", 9223372036854775808u}},
       std::nullopt,
       "invalid args `durationMs` for command `rh_podcast_playback`: invalid type: integer "
       "`9223372036854775808`, expected i64"},
      {"rh_analytics_event", {{"kind", "k"}, {"userId", "u"}, {"method", "m"}}, Json(), ""},
      {"rh_analytics_event",
       {{"kind", "k"}, {"userId", "u"}},
       std::nullopt,
       "invalid args `method` for command `rh_analytics_event`: command rh_analytics_event missing "
       "required key method"},
      {"rh_web_auth",
       {{"url", "https://x"}, {"callbackScheme", "ravlohub"}},
       std::nullopt,
       "unsupported"},
      {"rh_web_auth",
       {{"callbackScheme", "ravlohub"}},
       std::nullopt,
       "invalid args `url` for command `rh_web_auth`: command rh_web_auth missing required key "
       "url"},
      {"rh_google_sign_in", {{"serverClientId", "id"}}, std::nullopt, "unsupported"},
      {"rh_google_sign_in", Json::array(), std::nullopt,
       "invalid args `serverClientId` for command `rh_google_sign_in`: command rh_google_sign_in "
       "missing required key serverClientId"},
      {"rh_take_prefetch", {{"whatever", {1, 2}}}, Json(), ""},
      {"rh_take_prefetch", Json("not an object"), Json(), ""},
      {"rh_prefetch_save_sources", Json::object(), std::nullopt,
       "invalid args `sources` for command `rh_prefetch_save_sources`: command "
       "rh_prefetch_save_sources missing required key sources"},
      {"rh_scrape_profile",
       {{"network", "Bluesky"}, {"profileName", "a"}, {"sourceId", 7}},
       std::nullopt,
       "invalid args `sourceId` for command `rh_scrape_profile`: invalid type: integer `7`, "
       "expected a string"},
      {"rh_scrape_profile",
       {{"network", "Bluesky"}, {"profileName", "a"}, {"sourceId", "s"}, {"quick", "yes"}},
       std::nullopt,
       "invalid args `quick` for command `rh_scrape_profile`: invalid type: string \"yes\", "
       "expected a boolean"},
  };
  // The ASSERTs return from the whole test, so a case with the wrong outcome also hides the cases
  // after it; a wrong answer or wrong text lets the loop go on.
  for (const Case& c : cases) {
    auto r = app.call(c.cmd, c.args);
    if (c.ok) {
      ASSERT_TRUE(r.ok()) << c.cmd << " " << c.args << ": " << r.error();
      EXPECT_EQ(*r, *c.ok) << c.cmd;
    } else {
      ASSERT_FALSE(r.ok()) << c.cmd << " " << c.args;
      EXPECT_EQ(r.error(), c.error) << c.cmd;
    }
  }
}

TEST(Dispatch, MissingValueWritesNothing) {
  test::TestApp app;
  auto r = app.call("rh_kv_set", {{"key", "a"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "invalid args `value` for command `rh_kv_set`: command rh_kv_set missing required key "
            "value");
  // The data directory itself must be absent, so neither starting the app nor the refused call may
  // create it.
  EXPECT_FALSE(fs::exists(app.data_dir()));
}

TEST(Dispatch, KeyValueRoundTripThroughTheBridge) {
  test::TestApp app;
  // A key that was never written reads as null, not as an error.
  EXPECT_EQ(*app.call("rh_kv_get", {{"key", "rh-posts-1"}}), Json());
  ASSERT_TRUE(app.call("rh_kv_set", {{"key", "rh-posts-1"}, {"value", "[1]"}}).ok());
  // The value comes back as the string "[1]"; the store does not parse it into an array.
  EXPECT_EQ(*app.call("rh_kv_get", {{"key", "rh-posts-1"}}), Json("[1]"));
  EXPECT_TRUE(fs::exists(app.data_dir() / "kv" / "rh-posts-1.txt"));
  // An empty key is refused and the message ends with the key as given, hence nothing after the
  // colon.
  EXPECT_EQ(app.call("rh_kv_get", {{"key", ""}}).error(), "invalid kv key: ");
}

// A blocked task (a slow network request, say) holds up neither inline commands nor other
// tasks.
TEST(Dispatch, BlockedTasksDelayNothing) {
  test::TestApp app;
  std::promise<void> release;
  // Shared, because two tasks wait on the one promise and a plain future allows a single owner.
  std::shared_future<void> released = release.get_future().share();
  // Counts one arrival per task. Waiting for zero proves both are running and about to block
  // before the calls below are made; if tasks ran one after another, the second would never arrive
  // and the test would hang.
  std::latch started(2);
  for (int i = 0; i < 2; ++i)
    app.shell().spawn_task([&started, released] {
      started.count_down();
      released.wait();
    });
  started.wait();
  EXPECT_EQ(*app.call("rh_kv_get", {{"key", "k"}}), Json());
  EXPECT_EQ(*app.call("rh_analytics_event", {{"kind", "k"}, {"userId", "u"}, {"method", "m"}}),
            Json());
  EXPECT_EQ(*app.call("plugin:ad-slots|ad_set_ads_hidden", {{"hidden", false}}), Json());
  // Has to follow the calls above: once the tasks are released, nothing is blocked and the checks
  // would prove nothing.
  release.set_value();
}

Result<config::AppContext> failing_context() {
  return err("boom");
}

// The DeathTest suffix makes GoogleTest run this suite ahead of the ordinary ones, before other
// tests have started threads.
TEST(DispatchDeathTest, ContextFailureExitsWith101) {
  // The threadsafe style starts the test binary afresh for the child instead of continuing from a
  // bare fork, which could inherit locks held by other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in a child process, so its exit does not end the test run. Both the exit code
  // and the text on stderr must match.
  EXPECT_EXIT(
      {
        auto r = app::build_app(std::make_unique<shell::HeadlessBackend>(), {}, failing_context);
        (void)r;
      },
      ::testing::ExitedWithCode(101), "context failed during creation");
}

TEST(Startup, LaunchUrlsAndVersion) {
  {
    // The inner scope destroys this app before the second one is built with launch addresses.
    test::TestApp app;
    // With no launch addresses the answer is null rather than an empty array.
    EXPECT_EQ(*app.call("plugin:deep-link|get_current"), Json());
    EXPECT_EQ(*app.call("plugin:app|version"), Json("0.1.41"));
    auto record = app.backend().record();
    ASSERT_EQ(record.opened, std::vector<std::string>{"main"});
    EXPECT_EQ(record.loads.at(0).second, "rhapp://localhost/index.html");
    EXPECT_EQ(record.windows.at("main").width, 800);
    EXPECT_EQ(record.windows.at("main").title, "RavloHub");
  }
  test::TestApp app({"ravlohub://share?u=1", "ravlohub://post/2"});
  EXPECT_EQ(*app.call("plugin:deep-link|get_current"),
            Json({"ravlohub://share?u=1", "ravlohub://post/2"}));
}

// Events reach only pages that listen, and only while the listening document stays.
TEST(Events, DeliveredToListeningPagesOnly) {
  test::TestApp app;
  // Counts deliveries since the app started, not since the last call. The sync comes first so that
  // page calls still queued are recorded before they are counted.
  auto deliveries = [&] {
    app.backend().sync();
    int n = 0;
    for (const auto& c : app.backend().record().page_calls)
      if (c.function == "dispatchEvent") ++n;
    return n;
  };
  app.shell().emit("rh-scraped-posts", Json{{"x", 1}});
  EXPECT_EQ(deliveries(), 0);
  ASSERT_TRUE(app.call("plugin:event|listen", {{"event", "rh-scraped-posts"}}).ok());
  app.shell().emit("rh-scraped-posts", Json{{"x", 2}});
  // One, not two: the event emitted before the page listened is not kept and delivered later.
  EXPECT_EQ(deliveries(), 1);
  app.backend().page_load("main", "https://www.facebook.com/");
  app.shell().emit("rh-scraped-posts", Json{{"x", 3}});
  // The total stays at 1, so the third event reached no page.
  EXPECT_EQ(deliveries(), 1) << "a new document starts without listeners";
}

}  // namespace
}  // namespace rh
