// "otvor_prihlasenie" and its page-script loops on the headless shell: where the main window
// goes, which scripts reach which pages, and that values reach them as JSON literals.
#include "login/login_navigation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "config/permissions.h"
#include "login/page_scripts.h"
#include "support/test_app.h"

namespace rh::login {
namespace {

using namespace std::chrono_literals;

constexpr const char* kApp = "rhapp://localhost/index.html";
constexpr const char* kFacebook = "https://www.facebook.com/";

TEST(StartPage, ByNetworkName) {
  config::NetworkSites sites;
  struct Case {
    const char* network;
    const char* page;
  } cases[] = {
      {"YouTube",
       "https://accounts.google.com/ServiceLogin?service=youtube&continue="
       "https%3A%2F%2Fwww.youtube.com%2Ffeed%2Fsubscriptions"},
      {"Facebook", "https://www.facebook.com"},
      {"Instagram", "https://www.instagram.com"},
      {"youtube", "https://www.instagram.com"},
      {"facebook", "https://www.instagram.com"},
      {"", "https://www.instagram.com"},
      {"YouTube ", "https://www.instagram.com"},
  };
  for (const Case& c : cases) EXPECT_EQ(start_page(sites, c.network), c.page) << c.network;

  sites.youtube_web = "https://www.youtube.test:8443";
  sites.google_accounts = "https://accounts.google.test:8443";
  EXPECT_EQ(start_page(sites, "YouTube"),
            "https://accounts.google.test:8443/ServiceLogin?service=youtube&continue="
            "https%3A%2F%2Fwww.youtube.test%3A8443%2Ffeed%2Fsubscriptions");
}

class SignIn : public ::testing::Test {
 protected:
  SignIn() {
    loops->timings.curtain_wait = 0ms;
    loops->timings.back_link_pause = 1ms;
    loops->timings.back_link_passes = 3;
    loops->timings.zen_pause = 5ms;
    loops->downloaded = cell;
  }

  std::vector<std::string> evals() {
    app.backend().sync();
    std::vector<std::string> out;
    for (const auto& [label, script] : app.backend().record().evals) {
      EXPECT_EQ(label, "main");
      out.push_back(script);
    }
    return out;
  }
  // Waits until the page-cleaner loop has made `n` more passes.
  void zen_passes(long n) {
    long target = loops->zen_passes.load() + n;
    for (int i = 0; i < 2000 && loops->zen_passes.load() < target; ++i)
      std::this_thread::sleep_for(5ms);
    ASSERT_GE(loops->zen_passes.load(), target);
  }
  template <typename Pred>
  bool eventually(Pred pred) {
    for (int i = 0; i < 2000; ++i) {
      if (pred()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return pred();
  }
  static bool has(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
  }

  std::shared_ptr<backend::SetOnceText> cell = std::make_shared<backend::SetOnceText>();
  std::shared_ptr<LoginLoops> loops = std::make_shared<LoginLoops>();
  test::TestApp app;
};

TEST_F(SignIn, SendsTheMainWindowToTheNetworkAndRunsScriptsOnlyOnItsPages) {
  app.backend().page_load("main", kApp);
  app.backend().sync();
  auto answer = open_sign_in(app.shell(), "Facebook", loops);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_TRUE(answer->is_null());
  app.backend().sync();
  auto loads = app.backend().record().loads;
  ASSERT_FALSE(loads.empty());
  EXPECT_EQ(loads.back(),
            (std::pair<std::string, std::string>("main", "https://www.facebook.com")));
  // Still the interface: nothing is evaluated there, the curtain included.
  zen_passes(3);
  EXPECT_TRUE(evals().empty());

  app.backend().page_load("main", kFacebook);
  app.backend().sync();
  ASSERT_TRUE(eventually([&] {
    auto e = evals();
    int zen = 0, back = 0;
    for (const auto& s : e) {
      if (has(s, "RH_CONFIG"))
        ++zen;
      else if (has(s, "__rhConsoleOverrideDone"))
        ++back;
    }
    return zen >= 2 && back == 3;
  }));
  for (const std::string& s : evals()) {
    EXPECT_TRUE(has(s, R"(if (location.protocol !== "https:") return;)"));
    EXPECT_TRUE(has(s, R"("www.facebook.com","facebook.com","m.facebook.com")"));
    EXPECT_TRUE(has(s, R"(window.__RH_BACK_URL = "rhapp://localhost";)"));
  }

  // Back on the interface, and on Google's sign-in page: nothing more is evaluated.
  for (const char* page : {kApp, "https://accounts.google.com/ServiceLogin"}) {
    app.backend().page_load("main", page);
    app.backend().sync();
    app.backend().sync();
    zen_passes(2);  // a pass that had begun before the load may still land
    std::size_t before = evals().size();
    zen_passes(3);
    EXPECT_EQ(evals().size(), before) << page;
  }
}

TEST_F(SignIn, TheCurtainGoesUpAtOnceOnlyOverANetworksPage) {
  app.backend().page_load("main", kFacebook);
  app.backend().sync();
  ASSERT_TRUE(open_sign_in(app.shell(), "Instagram", loops).ok());
  auto e = evals();
  ASSERT_FALSE(e.empty());
  EXPECT_TRUE(has(e.front(), "rh-curtain"));
  EXPECT_TRUE(has(e.front(), "Načítavanie..."));
  EXPECT_EQ(app.backend().record().loads.back().second, "https://www.instagram.com");
}

TEST_F(SignIn, OnePageCleanerLoopHoweverManyCalls) {
  app.backend().page_load("main", kApp);
  app.backend().sync();
  EXPECT_FALSE(loops->zen_loop_started.load());
  ASSERT_TRUE(open_sign_in(app.shell(), "YouTube", loops).ok());
  ASSERT_TRUE(open_sign_in(app.shell(), "Facebook", loops).ok());
  EXPECT_TRUE(loops->zen_loop_started.load());
  zen_passes(2);
  EXPECT_EQ(loops->zen_loops_running.load(), 1);
}

TEST_F(SignIn, WithoutAMainWindowNothingHappens) {
  ASSERT_TRUE(app.shell().destroy_window("main").ok());
  auto answer = open_sign_in(app.shell(), "Facebook", loops);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_TRUE(answer->is_null());
  EXPECT_FALSE(loops->zen_loop_started.load());
  app.backend().sync();
  EXPECT_EQ(app.backend().record().loads.size(), 1u) << "only the window's first page";
}

TEST_F(SignIn, ADownloadedScriptTakesOverFromTheNextPass) {
  app.backend().page_load("main", kFacebook);
  app.backend().sync();
  ASSERT_TRUE(open_sign_in(app.shell(), "Facebook", loops).ok());
  app.backend().page_load("main", kFacebook);
  app.backend().sync();
  ASSERT_TRUE(eventually([&] {
    for (const auto& s : evals())
      if (has(s, "zen_script v3 running on")) return true;
    return false;
  }));
  ASSERT_TRUE(cell->offer("window.__fromTheBackend = 1;"));
  // The back-link loop evaluates on the same page, so the pass is found by its text rather
  // than by being the last one sent.
  std::string pass;
  ASSERT_TRUE(eventually([&] {
    for (const auto& s : evals())
      if (has(s, "window.__fromTheBackend = 1;")) pass = s;
    return !pass.empty();
  }));
  EXPECT_TRUE(has(pass, "RH_CONFIG"));
  EXPECT_TRUE(has(pass, R"(if (location.protocol !== "https:") return;)"));
}

TEST(PageScripts, ValuesTravelAsJsonLiterals) {
  config::NetworkHosts hosts;
  hosts.facebook_www = "a\"b</script><script>alert(1)//";
  std::string guarded = for_network_pages(hosts, "BODY();");
  EXPECT_NE(guarded.find(R"("a\"b</script><script>alert(1)//")"), std::string::npos);
  EXPECT_NE(guarded.find("BODY();"), std::string::npos);

  config::AppContext ctx;
  ctx.sites.facebook_web = "https://www.facebook.test:8443";
  ctx.sites.youtube_web = "https://www.youtube.test:8443";
  ctx.hosts = config::network_hosts(ctx.sites);
  Json settings = zen_script_settings(ctx);
  EXPECT_EQ(settings["networks"][0], (Json{{"id", "fb"},
                                           {"name", "Facebook"},
                                           {"domain", "facebook.com"},
                                           {"fallback", "https://www.facebook.test:8443"}}));
  EXPECT_EQ(settings["networks"][2]["fallback"],
            "https://www.youtube.test:8443/feed/subscriptions");
  std::string pass = zen_pass(ctx, "CLEAN();");
  EXPECT_NE(pass.find("})(" + to_json_text(settings) + ");"), std::string::npos);
  EXPECT_NE(pass.find(R"("www.facebook.test")"), std::string::npos);
}

TEST(PageScripts, TheBuiltInScriptsAreThere) {
  EXPECT_NE(built_in_zen_script().find("zen_script v3 running on:"), std::string::npos);
  EXPECT_NE(console_filter_script().find("rh-policy"), std::string::npos);
  EXPECT_NE(login_curtain_script().find("rh-curtain"), std::string::npos);
}

}  // namespace
}  // namespace rh::login
