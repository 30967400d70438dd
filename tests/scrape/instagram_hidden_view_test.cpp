// The hidden Instagram window on the headless shell posing as one with a web engine: the
// window's parameters, the answer's checks, the wait and the one-at-a-time lock.
#include "scrape/instagram/hidden_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "scrape/instagram/scripts.h"
#include "support/test_app.h"

namespace rh::scrape::instagram {
namespace {

using namespace std::chrono_literals;

constexpr const char* kProfile = "https://www.instagram.com/some.user/";

ScrapeSettings quick_settings(long wait_ms) {
  ScrapeSettings s;
  s.hidden_view_wait_ms = wait_ms;
  return s;
}

std::string label_of(std::uint64_t n) {
  return std::string(kHiddenViewLabelPrefix) + std::to_string(n);
}

// Polls until `done` holds (or ten seconds pass: only a hang fails the test).
template <typename F>
bool eventually(F done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// The hidden windows opened so far, in order.
std::vector<std::string> hidden_opened(test::TestApp& app) {
  std::vector<std::string> out;
  for (const std::string& label : app.backend().record().opened)
    if (label.rfind(kHiddenViewLabelPrefix, 0) == 0) out.push_back(label);
  return out;
}

bool is_open(test::TestApp& app, const std::string& label) {
  return app.backend().record().windows.count(label) > 0;
}

std::string recorded_token(test::TestApp& app, const std::string& label) {
  for (const auto& run : app.backend().record().script_runs)
    if (run.label == label) return run.args.value("token", "");
  return {};
}

// The token the window's page was handed once its first load finished (the load's handler
// queues the script on the main loop: waited for).
std::string token_of(test::TestApp& app, const std::string& label) {
  std::string token;
  eventually([&] { return !(token = recorded_token(app, label)).empty(); });
  return token;
}

Result<Json> emit(test::TestApp& app, const std::string& label, const std::string& url,
                  const Json& payload) {
  return app.backend()
      .page_call(label, url, "plugin:event|emit",
                 Json{{"event", "rh-ig-result"}, {"payload", payload}})
      .get();
}

TEST(InstagramHiddenView, WindowParametersAndAnAnswer) {
  test::TestApp app;
  app.backend().set_web_engine(true);
  const std::uint64_t n = hidden_view_windows_drawn();
  const std::string label = label_of(n);
  auto result = std::async(std::launch::async, [&] {
    return fetch_via_hidden_view(app.shell(), quick_settings(20000), "some.user");
  });
  ASSERT_TRUE(eventually([&] { return is_open(app, label); }));
  const shell::WindowSpec spec = app.backend().record().windows.at(label);
  EXPECT_EQ(spec.url, kProfile);
  EXPECT_EQ(spec.title, "RavloHub");
  EXPECT_EQ(spec.width, 390);
  EXPECT_EQ(spec.height, 844);
  EXPECT_FALSE(spec.visible);
  EXPECT_EQ(spec.user_agent, kHiddenViewUserAgent);
  EXPECT_EQ(spec.init_script, capture_script());

  // The extraction runs once, on the first finished load, with the user name as data.
  app.backend().page_load(label, kProfile);
  app.backend().page_load(label, "https://www.instagram.com/accounts/login/");
  const std::string token = token_of(app, label);
  app.backend().sync();  // a second run, had the second load queued one, is recorded now
  int runs = 0;
  for (const auto& run : app.backend().record().script_runs) {
    if (run.label != label) continue;
    ++runs;
    EXPECT_EQ(run.body, extraction_script());
    EXPECT_EQ(run.args.value("user", ""), "some.user");
    EXPECT_EQ(run.args.value("token", "").size(), 64u);
  }
  EXPECT_EQ(runs, 1);
  const std::string page = "https://www.instagram.com/accounts/login/";

  // Answers that are not this window's own are ignored: another token, the user name in
  // another case, no token.
  for (const Json& wrong :
       {Json{{"status", 200},
             {"body", "no"},
             {"expected", "some.user"},
             {"token", std::string(64, 'a')}},
        Json{{"status", 200}, {"body", "no"}, {"expected", "Some.User"}, {"token", token}},
        Json{{"status", 200}, {"body", "no"}, {"expected", "some.user"}}})
    ASSERT_TRUE(emit(app, label, page, wrong).ok());
  EXPECT_EQ(result.wait_for(300ms), std::future_status::timeout);

  ASSERT_TRUE(
      emit(app, label, page,
           Json{{"status", 200}, {"body", "x"}, {"expected", "some.user"}, {"token", token}})
          .ok());
  auto answer = result.get();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "x");
  // Gone at once, with its listener.
  app.backend().sync();
  EXPECT_FALSE(is_open(app, label));
  EXPECT_FALSE(app.shell().has_window(label));
}

TEST(InstagramHiddenView, AnotherPageOrWindowCannotAnswer) {
  test::TestApp app;
  app.backend().set_web_engine(true);
  const std::string label = label_of(hidden_view_windows_drawn());
  auto result = std::async(std::launch::async, [&] {
    return fetch_via_hidden_view(app.shell(), quick_settings(1500), "some.user");
  });
  ASSERT_TRUE(eventually([&] { return is_open(app, label); }));
  app.backend().page_load(label, kProfile);
  app.backend().sync();
  const std::string token = token_of(app, label);
  const Json answer{
      {"status", 200}, {"body", "forged"}, {"expected", "some.user"}, {"token", token}};
  // A Facebook page in the same window may call (the scraper set covers it), but may not
  // answer for Instagram.
  EXPECT_TRUE(emit(app, label, "https://www.facebook.com/", answer).ok());
  // Another scraper window is refused by the shell or ignored here.
  ASSERT_TRUE(app.open_window("scrape_instagram_other", kProfile).ok());
  (void)emit(app, "scrape_instagram_other", kProfile, answer);
  auto r = result.get();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "timeout after 1500ms");
  app.backend().sync();
  EXPECT_FALSE(is_open(app, label));
}

TEST(InstagramHiddenView, StatusIsReadStrictly) {
  const struct {
    Json status;
    std::int64_t want;
  } cases[] = {
      {200, 200},
      {-8, -8},
      {Json(), -5},
      {"200", -5},
      {200.5, -5},
      {Json(std::uint64_t{1} << 63), -5},
      {Json(std::int64_t{-9000000000000000000}), -9000000000000000000},
  };
  for (const auto& c : cases) {
    Json payload{{"body", "b"}, {"expected", "u"}, {"token", "t"}};
    if (!c.status.is_null()) payload["status"] = c.status;
    auto r = read_ig_result(payload, "u", "t");
    ASSERT_TRUE(r) << c.status;
    EXPECT_EQ(r->status, c.want) << c.status;
    EXPECT_EQ(r->body, "b");
  }
  EXPECT_EQ(read_ig_result(Json{{"expected", "u"}, {"token", "t"}, {"body", 5}}, "u", "t")->body,
            "");
  EXPECT_FALSE(read_ig_result(Json::array(), "u", "t"));
  EXPECT_FALSE(read_ig_result(Json{{"expected", "U"}, {"token", "t"}}, "u", "t"));
  EXPECT_FALSE(read_ig_result(Json{{"expected", "u"}, {"token", "T"}}, "u", "t"));
}

TEST(InstagramHiddenView, NoWebEngineFailsAtOnce) {
  test::TestApp app;
  const std::uint64_t before = hidden_view_windows_drawn();
  auto r = fetch_via_hidden_view(app.shell(), quick_settings(25000), "some.user");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("window build failed: ", 0), 0u) << r.error();
  EXPECT_EQ(hidden_view_windows_drawn(), before);
  EXPECT_TRUE(hidden_opened(app).empty());
}

TEST(InstagramHiddenView, BadAddressEndsTheStep) {
  test::TestApp app;
  app.backend().set_web_engine(true);
  ScrapeSettings s = quick_settings(25000);
  s.instagram_web = "https://";
  auto r = fetch_via_hidden_view(app.shell(), s, "some.user");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("bad url: ", 0), 0u) << r.error();
  EXPECT_TRUE(hidden_opened(app).empty());
}

TEST(InstagramHiddenView, WindowsOpenOneAfterAnother) {
  test::TestApp app;
  app.backend().set_web_engine(true);
  const std::uint64_t n = hidden_view_windows_drawn();
  auto first = std::async(std::launch::async, [&] {
    return fetch_via_hidden_view(app.shell(), quick_settings(20000), "first");
  });
  ASSERT_TRUE(eventually([&] { return is_open(app, label_of(n)); }));
  auto second = std::async(std::launch::async, [&] {
    return fetch_via_hidden_view(app.shell(), quick_settings(20000), "second");
  });
  // The second waits for the lock: no label drawn, no window, while the first is open.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(hidden_view_windows_drawn(), n + 1);
  EXPECT_EQ(hidden_opened(app).size(), 1u);

  auto answer = [&](const std::string& label, const std::string& user) {
    const std::string url = "https://www.instagram.com/" + user + "/";
    app.backend().page_load(label, url);
    app.backend().sync();
    ASSERT_TRUE(emit(app, label, url,
                     Json{{"status", 204},
                          {"body", user},
                          {"expected", user},
                          {"token", token_of(app, label)}})
                    .ok());
  };
  answer(label_of(n), "first");
  EXPECT_EQ(first.get()->body, "first");
  ASSERT_TRUE(eventually([&] { return is_open(app, label_of(n + 1)); }));
  EXPECT_EQ(hidden_opened(app), (std::vector<std::string>{label_of(n), label_of(n + 1)}));
  const auto closed = app.backend().record().closed;
  EXPECT_EQ(closed, std::vector<std::string>{label_of(n)});
  answer(label_of(n + 1), "second");
  EXPECT_EQ(second.get()->status, 204);
}

}  // namespace
}  // namespace rh::scrape::instagram
