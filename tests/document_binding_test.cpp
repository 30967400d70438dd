// Each bridge call is judged by the document that made it: its key was issued to one
// document (for the address whose response was loading), and it dies when the next document
// commits. What the window shows when the call arrives never decides.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>

#include "shell/shell.h"
#include "support/test_app.h"

namespace rh {
namespace {

namespace fs = std::filesystem;

constexpr const char* kApp = "rhapp://localhost/index.html";
constexpr const char* kFacebook = "https://www.facebook.com/";
constexpr const char* kRefusedKey = "call refused: the page does not hold the command key";

class Documents : public ::testing::Test {
 protected:
  // A document's response is in: it gets its key (nothing of it has run yet).
  std::string begin(const std::string& url, const std::string& label = "main") {
    std::promise<std::string> key;
    app.backend().post_main([&] { key.set_value(app.shell().begin_document(label, url).key); });
    return key.get_future().get();
  }
  void commit(const std::string& url, const std::string& label = "main") {
    app.backend().post_main(
        [&] { app.shell().on_page_load(label, shell::PageLoad::Committed, url); });
    app.backend().sync();
  }
  // The reply text of a call sent with `key`.
  std::string send(const std::string& key, const std::string& cmd, const Json& args,
                   const std::string& label = "main") {
    auto reply = std::make_shared<std::promise<std::string>>();
    std::string text = to_json_text(Json{{"key", key}, {"cmd", cmd}, {"args", args}});
    app.backend().post_main([this, label, text, reply] {
      app.shell().on_page_message(label, text,
                                  [reply](std::string r) { reply->set_value(std::move(r)); });
    });
    return reply->get_future().get();
  }
  // The reply text of a message as it is, sent from window `label`.
  std::string send_text(const std::string& text, const std::string& label = "main") {
    auto reply = std::make_shared<std::promise<std::string>>();
    app.backend().post_main([this, label, text, reply] {
      app.shell().on_page_message(label, text,
                                  [reply](std::string r) { reply->set_value(std::move(r)); });
    });
    return reply->get_future().get();
  }
  // A call as the page's bridge writes it.
  static std::string bridge_text(const std::string& key, const std::string& cmd, const Json& args) {
    return R"({"key":")" + key + R"(","cmd":")" + cmd + R"(","args":)" + to_json_text(args) + "}";
  }
  static std::string error_of(const std::string& reply) {
    Json r = Json::parse(reply);
    return r.contains("err") ? r["err"].get<std::string>() : std::string();
  }
  bool stored(const std::string& key) { return fs::exists(app.data_dir() / "kv" / (key + ".txt")); }

  test::TestApp app;
};

// The page of a network starts a navigation to the app's own page and keeps calling: none
// of its calls gets the app's rights, before or after the app's page commits.
TEST_F(Documents, APageThatIsLeavingNeverBorrowsTheAppsRights) {
  const std::string site = begin(kFacebook);
  commit(kFacebook);
  const Json write{{"key", "session"}, {"value", "forged"}};
  EXPECT_EQ(error_of(send(site, "rh_kv_set", write)), "Command rh_kv_set not allowed by ACL");

  const std::string own = begin(kApp);  // the app's page is loading; the site still runs
  EXPECT_EQ(error_of(send(site, "rh_kv_set", write)), "Command rh_kv_set not allowed by ACL");

  commit(kApp);
  EXPECT_EQ(error_of(send(site, "rh_kv_set", write)), kRefusedKey);
  EXPECT_EQ(error_of(send(site, "otvor_prihlasenie", {{"network", "Facebook"}})), kRefusedKey);
  EXPECT_FALSE(stored("session"));

  EXPECT_EQ(send(own, "rh_kv_set", {{"key", "session"}, {"value", "mine"}}), R"({"ok":null})");
  EXPECT_EQ(send(own, "rh_kv_get", {{"key", "session"}}), R"({"ok":"mine"})");
}

TEST_F(Documents, OnlyTheCommittedDocumentsKeyLives) {
  struct Case {
    const char* name;
    // Loads before the call: each begins, and commits unless marked pending.
    std::vector<std::pair<std::string, bool>> loads;
    int caller;         // index into loads of the document whose key is used
    const char* error;  // empty: accepted
  } cases[] = {
      {"the current document", {{kApp, true}}, 0, ""},
      {"an earlier document of the same origin", {{kApp, true}, {kApp, true}}, 0, kRefusedKey},
      {"the document replaced by another site", {{kApp, true}, {kFacebook, true}}, 0, kRefusedKey},
      {"a response superseded by another origin's commit",
       {{kApp, true}, {kFacebook, false}, {kApp, true}},
       1,
       kRefusedKey},
      {"a document whose response is in but has not committed",
       {{kApp, true}, {kFacebook, false}},
       1,
       "Command rh_kv_get not allowed by ACL"},
      {"the app while a site's response is loading", {{kApp, true}, {kFacebook, false}}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> keys;
    for (const auto& [url, commits] : c.loads) {
      keys.push_back(begin(url));
      if (commits) commit(url);
    }
    std::string reply = send(keys[c.caller], "rh_kv_get", {{"key", "k"}});
    EXPECT_EQ(error_of(reply), c.error) << reply;
  }
}

// The bridge's own message layout is read without parsing its envelope: it is judged by
// the same key, document and permission sets as any other text.
TEST_F(Documents, TheBridgesOwnLayoutIsJudgedLikeAnyMessage) {
  const std::string site = begin(kFacebook);
  commit(kFacebook);
  EXPECT_EQ(error_of(send_text(bridge_text(site, "rh_kv_set", {{"key", "s"}, {"value", "x"}}))),
            "Command rh_kv_set not allowed by ACL");
  EXPECT_EQ(error_of(send_text(bridge_text(site, "plugin:app|version", Json::object()))),
            "Command plugin:app|version not allowed by ACL");

  const std::string own = begin(kApp);
  commit(kApp);
  EXPECT_EQ(send_text(bridge_text(own, "rh_kv_set", {{"key", "s"}, {"value", "mine"}})),
            R"({"ok":null})");
  EXPECT_EQ(send_text(bridge_text(own, "rh_kv_get", {{"key", "s"}})), R"({"ok":"mine"})");
  EXPECT_EQ(error_of(send_text(bridge_text(site, "rh_kv_get", {{"key", "s"}}))), kRefusedKey);
  EXPECT_EQ(error_of(send_text(bridge_text(std::string(64, '0'), "rh_kv_get", {{"key", "s"}}))),
            kRefusedKey);
  EXPECT_EQ(error_of(send_text(bridge_text("", "rh_kv_get", {{"key", "s"}}))), kRefusedKey);
  EXPECT_EQ(error_of(send_text(bridge_text(own, "rh_kv_get", {{"key", "s"}}), "other")),
            kRefusedKey);
  EXPECT_EQ(error_of(send_text(bridge_text(own, "rh_kv_get", "not an object"))),
            "invalid args `key` for command `rh_kv_get`: command rh_kv_get missing required key "
            "key");
  std::string cut = bridge_text(own, "rh_kv_get", Json::object());
  cut.pop_back();
  EXPECT_EQ(send_text(cut), R"({"err":"malformed bridge message"})");
  EXPECT_EQ(send_text(R"({"key":")" + own + R"(","cmd":"rh_kv_get"})"),
            send_text(bridge_text(own, "rh_kv_get", Json::object())));

  // A later document of the same origin takes over; the key before it is dead.
  const std::string next = begin(kApp);
  commit(kApp);
  EXPECT_EQ(error_of(send_text(bridge_text(own, "rh_kv_get", {{"key", "s"}}))), kRefusedKey);
  EXPECT_EQ(send_text(bridge_text(next, "rh_kv_get", {{"key", "s"}})), R"({"ok":"mine"})");
}

// What a document may call is resolved once for it, and for its own window only.
TEST_F(Documents, EachDocumentIsJudgedForItsOwnWindow) {
  ASSERT_TRUE(app.open_window("login_window", kApp).ok());
  ASSERT_TRUE(app.open_window("scrape_instagram_0", kApp).ok());
  const std::string main_key = begin(kApp);
  commit(kApp);
  const std::string login_key = begin(kApp, "login_window");
  commit(kApp, "login_window");
  const std::string scrape_key = begin(kApp, "scrape_instagram_0");
  commit(kApp, "scrape_instagram_0");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(error_of(send(main_key, "rh_kv_get", {{"key", "k"}})), "");
    EXPECT_EQ(error_of(send(login_key, "rh_kv_get", {{"key", "k"}}, "login_window")),
              "Command rh_kv_get not allowed by ACL");
    EXPECT_EQ(error_of(send(scrape_key, "rh_kv_get", {{"key", "k"}}, "scrape_instagram_0")),
              "Command rh_kv_get not allowed by ACL");
    EXPECT_EQ(error_of(send(main_key, "plugin:deep-link|get_current", {})), "");
    EXPECT_EQ(error_of(send(login_key, "plugin:deep-link|get_current", {}, "login_window")), "");
    EXPECT_EQ(error_of(send(scrape_key, "plugin:deep-link|get_current", {}, "scrape_instagram_0")),
              "Command plugin:deep-link|get_current not allowed by ACL");
    // A key is good in its own window only.
    EXPECT_EQ(error_of(send(main_key, "plugin:deep-link|get_current", {}, "login_window")),
              kRefusedKey);
  }
}

TEST_F(Documents, KeysAreFreshAndBelongToOneWindow) {
  const std::string a = begin(kApp);
  const std::string b = begin(kApp);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), 64u);
  commit(kApp);
  EXPECT_EQ(error_of(send(a, "plugin:app|version", {})), "");
  EXPECT_EQ(error_of(send(a, "plugin:app|version", {}, "other")), kRefusedKey);
  EXPECT_EQ(app.shell().begin_document("no-such-window", kApp).key, "");
}

TEST_F(Documents, EventsGoToTheDocumentThatListened) {
  const std::string key = begin(kApp);
  commit(kApp);
  ASSERT_EQ(error_of(send(key, "plugin:event|listen", {{"event", "rh-scraped-posts"}})), "");
  app.shell().emit("rh-scraped-posts", Json{{"n", 1}});
  app.backend().sync();
  std::uint64_t listener = 0;
  for (const auto& c : app.backend().record().page_calls)
    if (c.function == "dispatchEvent") listener = c.document;
  ASSERT_NE(listener, 0u);
  // A later document of the same origin gets nothing meant for the one before it.
  begin(kApp);
  commit(kApp);
  app.shell().emit("rh-scraped-posts", Json{{"n", 2}});
  app.backend().sync();
  int deliveries = 0;
  for (const auto& c : app.backend().record().page_calls)
    if (c.function == "dispatchEvent") ++deliveries;
  EXPECT_EQ(deliveries, 1);
}

// ---- The main window's navigation policy -------------------------------------------------

TEST_F(Documents, MainWindowNavigationVerdicts) {
  using V = shell::NavigationVerdict;
  struct Case {
    const char* window;
    const char* showing;  // the committed document
    const char* target;
    bool user_link;
    V verdict;
  } cases[] = {
      {"main", kApp, kApp, false, V::Allow},
      {"main", kApp, "rhapp://localhost/index.html?mode=filter", false, V::Allow},
      {"main", kApp, kFacebook, false, V::Allow},
      {"main", kApp, kFacebook, true, V::Allow},
      {"main", kApp, "https://example.com/", true, V::OpenExternally},
      {"main", kApp, "mailto:a@example.com", true, V::OpenExternally},
      // Not a user's link: a frame may load it; the main frame's response is refused.
      {"main", kApp, "https://example.com/", false, V::Allow},
      {"main", kApp, "file:///etc/passwd", true, V::Allow},
      // A site heading for the app gets the app's own page, never the address it chose.
      {"main", kFacebook, kApp, false, V::Allow},
      {"main", kFacebook, "rhapp://localhost?mode=filter", false, V::LoadAppPage},
      {"main", kFacebook, "rhapp://localhost/index.html#x", true, V::LoadAppPage},
      {"main", kFacebook, "rhapp://localhost/assets/app.js", false, V::LoadAppPage},
      {"main", kFacebook, "https://www.instagram.com/", true, V::Allow},
      {"main", kFacebook, "https://l.facebook.com/l.php?u=x", true, V::OpenExternally},
      {"scrape_instagram_0", kFacebook, "https://example.com/", true, V::Allow},
      {"scrape_instagram_0", kFacebook, "rhapp://localhost/x", false, V::Allow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.window) + " showing " + c.showing + " to " + c.target);
    if (std::string(c.window) == "main") {
      begin(c.showing);
      commit(c.showing);
    }
    EXPECT_EQ(app.shell().judge_navigation(c.window, c.target, c.user_link), c.verdict);
  }
}

TEST_F(Documents, WhatTheMainFrameMayLoad) {
  struct Case {
    const char* window;
    const char* url;
    bool loads;
  } cases[] = {
      {"main", kApp, true},
      {"main", kFacebook, true},
      {"main", "https://accounts.google.com/ServiceLogin", true},
      {"main", "https://example.com/", false},
      {"main", "http://www.facebook.com/", false},
      {"main", "file:///home/user/dropped.html", false},
      {"main", "rhapp://elsewhere/index.html", false},
      {"scrape_instagram_0", "https://example.com/", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app.shell().may_load(c.window, c.url), c.loads) << c.window << " " << c.url;
}

}  // namespace
}  // namespace rh
