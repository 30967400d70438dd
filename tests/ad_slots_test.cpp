// The "ad-slots" plugin: which names it serves, who may call it, how each command reads its
// arguments (and the exact error of the first one it cannot read), the slot position reader,
// and the subscription channel's end notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/json.h"
#include "config/app_config.h"
#include "plugins/ad-slots/src/commands.h"
#include "plugins/ad-slots/src/lib.h"
#include "plugins/ad-slots/src/permissions.h"
#include "shell/channel.h"
#include "shell/headless/headless_backend.h"
#include "shell/shell.h"
#include "support/test_app.h"

namespace rh::ad_slots {
namespace {

using test::TestApp;

// The page address with which calls from "main" and "login_window" are let through. The address
// alone is not enough: "settings" is refused with it.
constexpr const char* kLocal = "rhapp://localhost/index.html";
constexpr float kInf = std::numeric_limits<float>::infinity();

// The name a page sends, such as "plugin:ad-slots|ad_dismiss_all". The dispatcher and find_handler
// take the bare part behind the bar instead.
std::string full_name(std::string_view name) {
  return "plugin:ad-slots|" + std::string(name);
}

// The refusal quotes the full name, unlike the not-found error of a declined dispatch, which
// quotes the bare one.
std::string acl(std::string_view name) {
  return "Command " + full_name(name) + " not allowed by ACL";
}

// An empty reason gives just the fixed beginning of such an error, for instance "invalid args
// `pos` for command `cmd_x`: ", which the tests use to compare prefixes.
std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

// Command and key both appear twice in the text: "invalid args `hidden` for command
// `ad_set_ads_hidden`: command ad_set_ads_hidden missing required key hidden".
std::string missing(std::string_view command, std::string_view key) {
  return invalid_args(
      command, key,
      "command " + std::string(command) + " missing required key " + std::string(key));
}

// This error comes without the "invalid args" frame, so neither command nor key is named and the
// cases that expect it compare the whole text.
std::string bad_channel(std::string_view text) {
  return "invalid channel value `" + std::string(text) +
         "`, expected a string in the `__CHANNEL__:ID` format";
}

// The smallest arguments each command accepts.
Json valid_args(std::string_view name) {
  // std::less<> lets find() take a string_view without building a string. The two commands with a
  // position use one shape each, the object and the array, so the tests that loop over all names
  // exercise both.
  static const std::map<std::string, Json, std::less<>> args = {
      {"ad_configure", {{"useTestIds", true}, {"defaultAdUnitId", "unit"}}},
      {"ad_subscribe", {{"channel", "__CHANNEL__:1"}}},
      {"ad_register_slot", {{"slotId", "s"}, {"docPosition", {{"documentY", 1}, {"height", 2}}}}},
      {"ad_update_slot_position", {{"slotId", "s"}, {"docPosition", Json::array({1, 2})}}},
      {"ad_set_slot_visible", {{"slotId", "s"}, {"visible", true}}},
      {"ad_dismiss_slot", {{"slotId", "s"}}},
      {"ad_dismiss_all", Json::object()},
      {"ad_show_consent_form", Json::object()},
      {"ad_set_ads_hidden", {{"hidden", true}}},
  };
  auto it = args.find(name);
  // A command added to the list of names without an entry here fails loudly, instead of being
  // called with arguments that do not suit it.
  if (it == args.end()) throw std::logic_error("no arguments for " + std::string(name));
  return it->second;
}

// A known name in capitals, with a blank, short of its last letter or with a letter added.
std::vector<std::string> near_misses(std::string_view name) {
  // For "ad_dismiss_slot" the variants are "AD_DISMISS_SLOT", "Ad_dismiss_slot", the name with a
  // blank behind and in front, "ad_dismiss_slo", "ad_dismiss_slots" and "ad_xdismiss_slot". The
  // name must have at least three characters, as insert() throws for a position past the end. No
  // variant may itself be a command, or the tests that expect a refusal would fail.
  std::string upper(name);
  // std::toupper is undefined for negative values other than EOF, which a plain char may hold,
  // hence the unsigned char parameter.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  std::string capitalised(name);
  capitalised[0] = 'A';
  std::string inserted(name);
  inserted.insert(3, "x");
  const std::string n(name);
  return {upper, capitalised, n + " ", " " + n, n.substr(0, n.size() - 1), n + "s", inserted};
}

// A call from the main window's own page whose answer lands in a future.
struct RecordedCall {
  // The future is held apart from the call because a dispatcher that accepts the call takes the
  // responder out of it; the test can still wait for the answer afterwards.
  shell::CommandCall call;
  std::future<Result<Json>> answer;
};

RecordedCall recorded_call(std::string name, Json args) {
  // Owned jointly with the responder's callback, so the promise lives until the answer is given,
  // even when this function has long returned. A second answer would make set_value throw.
  auto promise = std::make_shared<std::promise<Result<Json>>>();
  RecordedCall out;
  out.answer = promise->get_future();
  out.call.name = std::move(name);
  out.call.args = std::move(args);
  out.call.window = "main";
  out.call.url = kLocal;
  out.call.responder = std::make_shared<shell::Responder>(
      [promise](Result<Json> r) { promise->set_value(std::move(r)); });
  return out;
}

// A shell with no ad slots state: a handler that looked the state up would stop the process.
std::shared_ptr<shell::Shell> stateless_shell() {
  // The options name no plugin, so no setup puts an AdSlots into the state store. The shell is not
  // started either; it only serves as the argument of a handler called directly.
  return std::make_shared<shell::Shell>(shell::Shell::Options{},
                                        std::make_unique<shell::HeadlessBackend>());
}

// One started application shared by the tests of a suite.
class AdSlotsCalls : public ::testing::Test {
 protected:
  // Runs once before the first test of a suite. The derived fixtures inherit it, and GoogleTest
  // treats each instantiation of a parameterized test as a suite of its own, so every one of them
  // gets a fresh application. Within a suite, whatever one test leaves behind in the application
  // is there for the next.
  static void SetUpTestSuite() {
    app_ = std::make_unique<TestApp>();
    // Pages call only from windows that are there.
    for (const char* label : {"login_window", "scrape_instagram_0", "settings"})
      EXPECT_TRUE(app_->open_window(label, kLocal).ok()) << label;
  }
  // Ends the application before the next suite fills the same static pointer, so two of them do
  // not run side by side.
  static void TearDownTestSuite() { app_.reset(); }
  static TestApp& app() { return *app_; }

  // Channel messages and end notices delivered to pages for the callback number `id`.
  static std::vector<shell::HeadlessBackend::PageCall> channel_notices(std::uint32_t id) {
    // Deliveries are queued on the main loop, so the record is read only after sync() has let them
    // through. It is searched from its beginning, not from the start of the current test: tests of
    // one suite must use different callback numbers, or they count each other's notices.
    app().backend().sync();
    std::vector<shell::HeadlessBackend::PageCall> out;
    for (const auto& call : app().backend().record().page_calls)
      if ((call.function == "channelEnd" || call.function == "channelMessage") &&
          call.arg.value("id", Json()) == Json(id))
        out.push_back(call);
    return out;
  }

 private:
  static inline std::unique_ptr<TestApp> app_;
};

// ---- Names and access ------------------------------------------------------------------

TEST_F(AdSlotsCalls, EachCommandAnswersNullInMainAndLoginWindow) {
  // Pins the number of commands, so that adding one makes this test fail until the tests here have
  // been looked at. The loops over kCommandNames would also pass if the list were empty.
  ASSERT_EQ(kCommandNames.size(), 9u);
  for (std::string_view name : kCommandNames)
    for (const char* window : {"main", "login_window"}) {
      // The call takes the whole way of a page's message, access check included, so success shows
      // that the window and address are granted as well as that the arguments are read.
      Result<Json> r = app().call_as(window, kLocal, full_name(name), valid_args(name));
      ASSERT_TRUE(r.ok()) << name << " in " << window << ": " << r.error();
      EXPECT_TRUE(r->is_null()) << name << " answered " << r->dump();
    }
}

TEST_F(AdSlotsCalls, OtherWindowsAndRemotePagesAreRefusedByTheAcl) {
  // Each row breaks the grant in a known way. "scrape_instagram_0" and "settings" on the local
  // page have the wrong window only, "main" and "login_window" on remote pages the wrong address
  // only, and the second row has both wrong.
  const std::pair<const char*, const char*> origins[] = {
      {"scrape_instagram_0", kLocal},
      {"scrape_instagram_0", "https://www.instagram.com/x/"},
      {"main", "https://www.facebook.com/"},
      {"login_window", "https://accounts.google.com/"},
      {"settings", kLocal},
  };
  for (std::string_view name : kCommandNames)
    for (const auto& [window, url] : origins) {
      // The arguments are valid, so the refusal cannot be mistaken for an argument error.
      Result<Json> r = app().call_as(window, url, full_name(name), valid_args(name));
      ASSERT_FALSE(r.ok()) << name << " in " << window << " at " << url;
      EXPECT_EQ(r.error(), acl(name));
    }
}

TEST_F(AdSlotsCalls, NearMissNamesAreNotHandled) {
  for (std::string_view name : kCommandNames)
    for (const std::string& variant : near_misses(name)) {
      SCOPED_TRACE("\"" + variant + "\"");
      RecordedCall rc = recorded_call(variant, valid_args(name));
      // Called directly, which goes round the access check, to see that the dispatcher itself
      // compares whole names with their case. Returning false must leave the call as it was,
      // because the caller still has to answer it.
      EXPECT_FALSE(dispatch_ad_slots_command(app().shell(), rc.call));
      ASSERT_NE(rc.call.responder, nullptr);  // left with the caller, unanswered
      EXPECT_FALSE(rc.call.responder->answered());

      // The shell's access check refuses the full name before any dispatch.
      Result<Json> r = app().call(full_name(variant), valid_args(name));
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), acl(variant));
    }
  // The dispatcher gets bare names, so even a correct full name is unknown to it. The entry with a
  // line feed at its end shows that names are not trimmed.
  for (const char* other : {"", "ad_", "plugin:ad-slots|ad_dismiss_all", "ad_dismiss_all\n"}) {
    RecordedCall rc = recorded_call(other, Json::object());
    EXPECT_FALSE(dispatch_ad_slots_command(app().shell(), rc.call)) << other;
  }
  // Without the bar this does not count as a plugin's command, so the answer is "not found" where
  // a full name would be refused by the ACL.
  Result<Json> r = app().call("plugin:ad-slots", Json::object());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Command plugin:ad-slots not found");
}

// With the access table granting near-miss names, the call reaches the dispatcher, which
// declines it, and the page is told the name as dispatched is not found.
TEST(AdSlotsDispatch, GrantedNameTheDispatcherDeclinesIsNotFound) {
  Result<config::AppContext> ctx = config::create_app_context();
  ASSERT_TRUE(ctx.ok()) << ctx.error();
  // The grants are added to the real capability with this id, so the rest of the access table
  // stays as the application has it. If the id changes, the ASSERT_NE below stops the test before
  // the iterator is used.
  auto local = std::find_if(ctx->capabilities.begin(), ctx->capabilities.end(),
                            [](const config::Capability& c) { return c.id == "local-windows"; });
  ASSERT_NE(local, ctx->capabilities.end());
  std::vector<std::string> names;
  for (std::string_view name : kCommandNames)
    for (const std::string& variant : near_misses(name)) {
      // The bare variants are kept for the messages and the expected errors, while the access
      // table needs the full names.
      names.push_back(variant);
      local->commands.push_back(full_name(variant));
    }
  shell::Shell::Options options;
  // `local` points into the context that is moved away here, so all grants must have been added by
  // now.
  options.context = std::move(ctx.value());
  options.plugins.push_back(build_ad_slots_plugin());
  auto app = std::make_shared<shell::Shell>(std::move(options),
                                            std::make_unique<shell::HeadlessBackend>());
  ASSERT_TRUE(app->start().ok());
  // The messages below must carry the key handed out for this document, so the document is begun
  // and its load committed before the first of them is sent.
  std::string key = app->begin_document("main", kLocal).key;
  app->on_page_load("main", shell::PageLoad::Committed, kLocal);
  for (const std::string& variant : names) {
    // The reply callback may run after on_page_message has returned, so it shares ownership of the
    // promise; answer.get() then waits for it.
    auto reply = std::make_shared<std::promise<std::string>>();
    auto answer = reply->get_future();
    Json message{{"key", key}, {"cmd", full_name(variant)}, {"args", Json::object()}};
    app->on_page_message("main", to_json_text(message),
                         [reply](std::string text) { reply->set_value(std::move(text)); });
    // The error names the bare variant, without "plugin:ad-slots|". The empty arguments cause no
    // argument error, since no handler is reached to read them.
    EXPECT_EQ(Json::parse(answer.get()), (Json{{"err", "Command " + variant + " not found"}}))
        << variant;
  }
}

TEST_F(AdSlotsCalls, DispatcherTakesEachNameAndItsTaskAnswers) {
  for (std::string_view name : kCommandNames) {
    RecordedCall rc = recorded_call(std::string(name), valid_args(name));
    // True means that the dispatcher now owes the answer. It has moved the responder out of the
    // call, which the null check below confirms, so a caller must not answer the call itself after
    // this.
    ASSERT_TRUE(dispatch_ad_slots_command(app().shell(), rc.call)) << name;
    EXPECT_EQ(rc.call.responder, nullptr) << name << ": the call was not taken over";
    // Waits for the command's task. A responder dropped without an answer would destroy the
    // promise, and get() would then throw instead of waiting for ever.
    Result<Json> r = rc.answer.get();
    ASSERT_TRUE(r.ok()) << name << ": " << r.error();
    EXPECT_TRUE(r->is_null());
  }
}

TEST_F(AdSlotsCalls, SetupAgainKeepsTheFirstStateAndSucceeds) {
  shell::Plugin plugin = build_ad_slots_plugin();
  EXPECT_EQ(plugin.name, "ad-slots");
  ASSERT_TRUE(plugin.setup && plugin.handler);

  // Held as a pointer so that the comparison after the repeated setups is one of identity: an
  // equal but newly made state would fail it.
  std::shared_ptr<const AdSlots> first = ad_slots_state(app().shell().state());
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(setup_ad_slots(app().shell(), {"ad-slots", Json()}).ok());
  // The second setup goes through the plugin's own function and passes a configuration with an
  // unknown key, which must not make it fail.
  EXPECT_TRUE(plugin.setup(app().shell(), {"ad-slots", Json{{"ignored", 1}}}).ok());
  EXPECT_EQ(ad_slots_state(app().shell().state()), first);
  // A command still has to find the state after the repeated setups.
  Result<Json> r = app().call(full_name("ad_dismiss_all"));
  ASSERT_TRUE(r.ok()) << r.error();
}

TEST(AdSlotsStateDeathTest, LookupBeforeSetupStopsTheProcess) {
  // The "threadsafe" style runs the test binary anew for the dying child instead of only forking,
  // which matters in a program where other suites have started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  shell::StateStore empty;
  // The expected text is a regular expression, so the parentheses are escaped, with the
  // backslashes doubled for the C++ string.
  EXPECT_DEATH((void)ad_slots_state(empty),
               "state\\(\\) called before manage\\(\\) for rh::ad_slots::AdSlots");
}

TEST_F(AdSlotsCalls, ConcurrentCallsOfOneCommandAreBothAnswered) {
  for (std::string_view name : kCommandNames) {
    // Both calls are sent before either answer is awaited, so the second can arrive while the
    // first is still being worked on. With get() between them they would run strictly one after
    // the other.
    auto first = app().backend().page_call("main", kLocal, full_name(name), valid_args(name));
    auto second = app().backend().page_call("main", kLocal, full_name(name), valid_args(name));
    for (auto* answer : {&first, &second}) {
      Result<Json> r = answer->get();
      ASSERT_TRUE(r.ok()) << name << ": " << r.error();
      EXPECT_TRUE(r->is_null());
    }
  }
}

TEST_F(AdSlotsCalls, RepeatedAndUnmatchedCallsKeepNoState) {
  // The order matters: the flag is set to the value it already has, slots are moved, dismissed and
  // hidden without having been registered, and one slot is registered and dismissed twice. Each
  // call must answer null like a first one. The bare {} of the last two rows is a null Json, not
  // an empty object, while {5, 6} becomes an array.
  const std::pair<const char*, Json> calls[] = {
      {"ad_set_ads_hidden", {{"hidden", false}}},
      {"ad_set_ads_hidden", {{"hidden", true}}},
      {"ad_set_ads_hidden", {{"hidden", true}}},
      {"ad_set_ads_hidden", {{"hidden", false}}},
      {"ad_update_slot_position", {{"slotId", "never-registered"}, {"docPosition", {5, 6}}}},
      {"ad_dismiss_slot", {{"slotId", "never-registered"}}},
      {"ad_set_slot_visible", {{"slotId", "never-registered"}, {"visible", false}}},
      {"ad_register_slot", {{"slotId", "twice"}, {"docPosition", {1, 2}}}},
      {"ad_register_slot", {{"slotId", "twice"}, {"docPosition", {1, 2}}}},
      {"ad_dismiss_slot", {{"slotId", "twice"}}},
      {"ad_dismiss_slot", {{"slotId", "twice"}}},
      {"ad_dismiss_all", {}},
      {"ad_dismiss_all", {}},
  };
  for (const auto& [name, args] : calls) {
    Result<Json> r = app().call(full_name(name), args);
    ASSERT_TRUE(r.ok()) << name << " " << args.dump() << ": " << r.error();
    EXPECT_TRUE(r->is_null());
  }
}

// ---- The subscription channel ----------------------------------------------------------

TEST_F(AdSlotsCalls, SubscribeSendsOnlyTheEndNoticeBeforeTheAnswer) {
  // Both the page deliveries and an answer marker run on the main loop, in the order they
  // were queued. The log is shared so that a late delivery cannot outlive it.
  struct Log {
    // Notes are taken on the main loop and read by the test's own thread, hence the lock.
    std::mutex mu;
    std::vector<std::string> seen;
    void note(std::string what) {
      std::lock_guard lock(mu);
      seen.push_back(std::move(what));
    }
  };
  auto log = std::make_shared<Log>();
  app().backend().sync();  // earlier deliveries are out of the way
  // The filter on callback number 31 keeps deliveries for other channels of the shared application
  // out of the log. Arguments that are not objects are passed over first, since value() throws for
  // them.
  app().backend().set_page_call_observer([log](const shell::HeadlessBackend::PageCall& c) {
    if (c.arg.is_object() && c.arg.value("id", Json()) == Json(31))
      log->note(c.function + " " + c.label + " " + c.arg.dump());
  });
  auto promise = std::make_shared<std::promise<Result<Json>>>();
  auto answer = promise->get_future();
  shell::CommandCall call;
  call.name = "ad_subscribe";
  call.args = {{"channel", "__CHANNEL__:31"}};
  call.window = "main";
  call.url = kLocal;
  call.responder = std::make_shared<shell::Responder>([log, promise](Result<Json> r) {
    // The marker is queued on the main loop, not noted right here, because the responder may run
    // on another thread. In one queue with the end notice, its place shows which of the two came
    // first. It is posted before the promise is set, so it is already queued when answer.get()
    // returns.
    app().shell().post_main([log] { log->note("answer"); });
    promise->set_value(std::move(r));
  });
  ASSERT_TRUE(dispatch_ad_slots_command(app().shell(), call));
  Result<Json> r = answer.get();
  // Lets the main loop work off the notice and the marker before the log is compared.
  app().backend().sync();
  // The application outlives this test, so the observer is taken off before the assertions, which
  // may leave the test early.
  app().backend().set_page_call_observer({});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->is_null());
  std::lock_guard lock(log->mu);
  // The keys of a dumped object come out sorted, so "count" stands before "id" whatever order they
  // were set in.
  EXPECT_EQ(log->seen,
            (std::vector<std::string>{R"(channelEnd main {"count":0,"id":31})", "answer"}));
}

TEST_F(AdSlotsCalls, ChannelDeliversMessagesInOrderThenTheEndNoticeWithTheirCount) {
  // The last argument is the number of the document the channel belongs to; the same 5 must come
  // back with each delivery below.
  auto channel = shell::arg_channel(app().shell(), {{"channel", "__CHANNEL__:77"}}, "ad_subscribe",
                                    "channel", "main", 5);
  ASSERT_TRUE(channel.ok()) << channel.error();
  EXPECT_EQ((*channel)->id(), 77u);
  (*channel)->send({{"slotId", "a"}, {"type", "fill"}});
  (*channel)->send({{"slotId", "a"}, {"type", "no-fill"}});
  // Letting go of the channel is what sends the end notice, so this has to come before the notices
  // are read. Its count is the number of messages sent, here 2.
  channel->reset();
  auto notices = channel_notices(77);
  ASSERT_EQ(notices.size(), 3u);
  for (const auto& n : notices) {
    EXPECT_EQ(n.label, "main");
    EXPECT_EQ(n.document, 5u) << "only the document that subscribed gets them";
  }
  EXPECT_EQ(notices[0].function, "channelMessage");
  EXPECT_EQ(notices[0].arg, (Json{{"id", 77}, {"message", {{"slotId", "a"}, {"type", "fill"}}}}));
  EXPECT_EQ(notices[1].function, "channelMessage");
  EXPECT_EQ(notices[1].arg["message"]["type"], "no-fill");
  EXPECT_EQ(notices[2].function, "channelEnd");
  EXPECT_EQ(notices[2].arg, (Json{{"id", 77}, {"count", 2}}));
}

struct ChannelText {
  // Used as the last part of the test's name, so it must be unique in the list and hold only
  // letters, digits or underscores.
  const char* name;
  const char* text;
  std::optional<std::uint32_t> id;  // nothing: refused
};

// GoogleTest finds this function through the type's namespace and uses it in failure messages,
// where it would otherwise print the bytes of the struct.
void PrintTo(const ChannelText& c, std::ostream* os) {
  *os << c.name;
}

// The base fixture brings the started application, so these cases share one among themselves,
// separate from that of the plain AdSlotsCalls tests.
class ChannelTexts : public AdSlotsCalls, public ::testing::WithParamInterface<ChannelText> {};

TEST_P(ChannelTexts, AcceptedOnesEndWithCountZeroOthersAreRefusedVerbatim) {
  const ChannelText& c = GetParam();
  // The parser is tested by itself first, then through the command, so a failure shows which of
  // the two is at fault. For a refused text both sides are empty optionals, which compare equal.
  EXPECT_EQ(shell::parse_channel_id(c.text), c.id);
  Result<Json> r = app().call(full_name("ad_subscribe"), {{"channel", c.text}});
  if (!c.id) {
    ASSERT_FALSE(r.ok());
    // The text is quoted exactly as sent, blanks and signs included.
    EXPECT_EQ(r.error(), bad_channel(c.text));
    return;
  }
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->is_null());
  auto notices = channel_notices(*c.id);
  // Exactly one notice, as nothing was sent on the channel. This holds because the accepted texts
  // give the different numbers 0, 4294967295, 7 and 42; a second row with the same number would
  // find two.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].function, "channelEnd");
  EXPECT_EQ(notices[0].label, "main");
  EXPECT_EQ(notices[0].arg, (Json{{"id", *c.id}, {"count", 0}}));
}

// The number must fit 32 unsigned bits: 4294967295 is 2^32 - 1 and passes, 4294967296 does not.
// One plus sign and leading zeros are accepted, so "+7" gives 7 and "00042" gives 42. A blank, a
// second sign or a letter behind the digits refuses the whole text, so no leading part of it is
// used.
INSTANTIATE_TEST_SUITE_P(
    Subscribe, ChannelTexts,
    ::testing::Values(ChannelText{"Zero", "__CHANNEL__:0", 0u},
                      ChannelText{"Largest", "__CHANNEL__:4294967295", 4294967295u},
                      ChannelText{"PlusSign", "__CHANNEL__:+7", 7u},
                      ChannelText{"LeadingZeros", "__CHANNEL__:00042", 42u},
                      ChannelText{"NothingAfterPrefix", "__CHANNEL__:", std::nullopt},
                      ChannelText{"PlusOnly", "__CHANNEL__:+", std::nullopt},
                      ChannelText{"Negative", "__CHANNEL__:-1", std::nullopt},
                      ChannelText{"OneAboveLargest", "__CHANNEL__:4294967296", std::nullopt},
                      ChannelText{"FarAboveLargest", "__CHANNEL__:99999999999999999999999",
                                  std::nullopt},
                      ChannelText{"LetterBehindDigits", "__CHANNEL__:12a", std::nullopt},
                      ChannelText{"BlankBeforeDigits", "__CHANNEL__: 12", std::nullopt},
                      ChannelText{"TwoSigns", "__CHANNEL__:++1", std::nullopt},
                      ChannelText{"BareNumber", "12", std::nullopt},
                      ChannelText{"LowerCasePrefix", "__channel__:12", std::nullopt},
                      ChannelText{"PrefixNotAtStart", "x__CHANNEL__:12", std::nullopt},
                      ChannelText{"EmptyText", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Arguments -------------------------------------------------------------------------

struct Outcome {
  // expect_outcome looks at the fields in this order: null answer, then `exact` if it is not
  // empty, then `key` with `gist`. The helper functions below each fill just one of these forms.
  bool answers_null = false;
  std::string exact;              // the whole error text
  std::string key;                // else: the argument the error names...
  std::vector<std::string> gist;  // ...and fragments its reason carries
};

Outcome null_answer() {
  return {true, {}, {}, {}};
}
// For errors whose wording is fixed as a whole. The text must not be empty, or the check would
// fall through to the comparison by key.
Outcome fails(std::string text) {
  return {false, std::move(text), {}, {}};
}
// For errors where the command and key are compared exactly but the reason only by fragments, so
// its remaining wording may vary.
Outcome fails_on(std::string key, std::vector<std::string> gist) {
  return {false, {}, std::move(key), std::move(gist)};
}

struct ArgCase {
  // Becomes the end of the test's name and must be unique within one instantiation.
  std::string name;
  std::string command;
  // Text instead of a Json value, so that a case can give arguments that are null, an array or a
  // plain string just as easily as an object.
  std::string args;  // JSON text of the whole argument value
  Outcome outcome;
};

// A failed ASSERT leaves only this function, not the test that called it, so the caller goes on
// with its next step.
void expect_outcome(const Result<Json>& r, const ArgCase& c) {
  if (c.outcome.answers_null) {
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->is_null()) << r->dump();
    return;
  }
  ASSERT_FALSE(r.ok()) << "answered " << r->dump();
  if (!c.outcome.exact.empty()) {
    EXPECT_EQ(r.error(), c.outcome.exact);
    return;
  }
  // The search for fragments starts behind the prefix, so one cannot match inside the command or
  // key. For `hidden` of ad_set_ads_hidden the prefix has 55 characters, and "hidden" occurs in it
  // twice.
  const std::string prefix = invalid_args(c.command, c.outcome.key, "");
  EXPECT_EQ(r.error().substr(0, prefix.size()), prefix) << r.error();
  for (const std::string& fragment : c.outcome.gist)
    EXPECT_NE(r.error().find(fragment, prefix.size()), std::string::npos)
        << "no \"" << fragment << "\" in: " << r.error();
}

void PrintTo(const ArgCase& c, std::ostream* os) {
  *os << c.command << " " << c.args;
}

class Arguments : public AdSlotsCalls, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(Arguments, AnswerNullOrTheFirstArgumentError) {
  const ArgCase& c = GetParam();
  const Json args = Json::parse(c.args);
  // First the whole way from a page, through the access check and the dispatcher.
  expect_outcome(app().call(full_name(c.command), args), c);

  if (c.outcome.answers_null) return;
  // A failing argument ends the handler before the state is looked up: on this shell a
  // lookup would stop the process with the missing-state message.
  auto bare = stateless_shell();
  // Second the handler alone, taken by its bare name. The same outcome is expected, so the error
  // text must not depend on the way the call came in.
  Handler handler = find_handler(c.command);
  ASSERT_NE(handler, nullptr);
  RecordedCall rc = recorded_call(c.command, args);
  handler(*bare, rc.call);
  // An argument error is answered within the handler, so the answer is there when it returns and
  // the responder is still in the call. Had the handler passed the call on to a task, this pointer
  // would be null.
  ASSERT_TRUE(rc.call.responder->answered());
  expect_outcome(rc.answer.get(), c);
}

// Gives readable test names such as
// "SetAdsHidden/Arguments.AnswerNullOrTheFirstArgumentError/True" in place of a running number.
std::string arg_case_name(const ::testing::TestParamInfo<ArgCase>& info) {
  return info.param.name;
}

// Arguments that are not an object at all count as lacking the key, while a key that is there with
// null is a type error. Nothing is converted: neither the text "true" nor the number 1 passes for
// a boolean.
INSTANTIATE_TEST_SUITE_P(
    SetAdsHidden, Arguments,
    ::testing::Values(
        ArgCase{"True", "ad_set_ads_hidden", R"({"hidden":true})", null_answer()},
        ArgCase{"False", "ad_set_ads_hidden", R"({"hidden":false})", null_answer()},
        ArgCase{"OtherKeysIgnored", "ad_set_ads_hidden", R"({"hidden":false,"x":[1]})",
                null_answer()},
        ArgCase{"EmptyObject", "ad_set_ads_hidden", "{}",
                fails(missing("ad_set_ads_hidden", "hidden"))},
        ArgCase{"ArgsNull", "ad_set_ads_hidden", "null",
                fails(missing("ad_set_ads_hidden", "hidden"))},
        ArgCase{"ArgsArray", "ad_set_ads_hidden", "[true]",
                fails(missing("ad_set_ads_hidden", "hidden"))},
        ArgCase{"ArgsText", "ad_set_ads_hidden", R"("hidden")",
                fails(missing("ad_set_ads_hidden", "hidden"))},
        ArgCase{"KeyCaseMatters", "ad_set_ads_hidden", R"({"Hidden":true})",
                fails(missing("ad_set_ads_hidden", "hidden"))},
        ArgCase{"TextTrue", "ad_set_ads_hidden", R"({"hidden":"true"})",
                fails_on("hidden", {"invalid type", R"(string "true")", "expected a boolean"})},
        ArgCase{"NumberOne", "ad_set_ads_hidden", R"({"hidden":1})",
                fails_on("hidden", {"invalid type", "integer `1`", "expected a boolean"})},
        ArgCase{"Null", "ad_set_ads_hidden", R"({"hidden":null})",
                fails_on("hidden", {"invalid type: null", "expected a boolean"})}),
    arg_case_name);

// Two commands times five argument shapes give ten cases. The prefix keeps their names apart, as
// in "ConsentArgsNull" and "DismissAllArgsNull". As these commands read no argument, even an array
// or a plain text must not make them fail.
std::vector<ArgCase> no_argument_cases() {
  std::vector<ArgCase> out;
  const std::pair<const char*, const char*> args[] = {
      {"ArgsNull", "null"}, {"EmptyObject", "{}"},  {"AnyKeys", R"({"slotId":5,"x":[{"y":null}]})"},
      {"ArgsArray", "[1]"}, {"ArgsText", R"("x")"},
  };
  const std::pair<const char*, const char*> commands[] = {{"Consent", "ad_show_consent_form"},
                                                          {"DismissAll", "ad_dismiss_all"}};
  for (const auto& [prefix, command] : commands)
    for (const auto& [name, text] : args)
      out.push_back({std::string(prefix) + name, command, text, null_answer()});
  return out;
}

INSTANTIATE_TEST_SUITE_P(NoArguments, Arguments, ::testing::ValuesIn(no_argument_cases()),
                         arg_case_name);

// useTestIds is read before defaultAdUnitId, and the first failure ends the reading: with both
// wrong, only useTestIds is named. An empty unit is a valid string, null is not.
INSTANTIATE_TEST_SUITE_P(
    Configure, Arguments,
    ::testing::Values(
        ArgCase{"Valid", "ad_configure", R"({"useTestIds":false,"defaultAdUnitId":"u"})",
                null_answer()},
        ArgCase{"EmptyUnit", "ad_configure", R"({"useTestIds":true,"defaultAdUnitId":""})",
                null_answer()},
        ArgCase{"UnitNull", "ad_configure", R"({"useTestIds":true,"defaultAdUnitId":null})",
                fails_on("defaultAdUnitId", {"invalid type: null", "expected a string"})},
        ArgCase{"UnitMissing", "ad_configure", R"({"useTestIds":true})",
                fails(missing("ad_configure", "defaultAdUnitId"))},
        ArgCase{"BothMistypedReportsFirst", "ad_configure",
                R"({"useTestIds":"yes","defaultAdUnitId":5})",
                fails_on("useTestIds", {"invalid type", R"(string "yes")", "expected a boolean"})},
        ArgCase{"BothMissingReportsFirst", "ad_configure", "{}",
                fails(missing("ad_configure", "useTestIds"))}),
    arg_case_name);

// The order of reading is slotId, adUnitId, docPosition. Only adUnitId is optional: null and
// absent both pass, but a number is still a type error. With slotId missing, adUnitId 5 and
// docPosition null, the error is the one for slotId.
INSTANTIATE_TEST_SUITE_P(
    RegisterSlot, Arguments,
    ::testing::Values(
        ArgCase{"UnitNull", "ad_register_slot",
                R"({"slotId":"s","adUnitId":null,"docPosition":[1,2]})", null_answer()},
        ArgCase{"UnitAbsent", "ad_register_slot", R"({"slotId":"s","docPosition":[1,2]})",
                null_answer()},
        ArgCase{"UnitEmpty", "ad_register_slot",
                R"({"slotId":"s","adUnitId":"","docPosition":{"documentY":1,"height":2}})",
                null_answer()},
        ArgCase{"EmptySlotId", "ad_register_slot", R"({"slotId":"","docPosition":[1,2]})",
                null_answer()},
        ArgCase{"UnitNumber", "ad_register_slot",
                R"({"slotId":"s","adUnitId":5,"docPosition":[1,2]})",
                fails_on("adUnitId", {"invalid type", "integer `5`", "expected a string"})},
        ArgCase{"SlotIdNull", "ad_register_slot",
                R"({"slotId":null,"adUnitId":"u","docPosition":[1,2]})",
                fails_on("slotId", {"invalid type: null", "expected a string"})},
        ArgCase{"UnitNumberBeforeMissingPosition", "ad_register_slot",
                R"({"slotId":"s","adUnitId":5})",
                fails_on("adUnitId", {"invalid type", "integer `5`", "expected a string"})},
        ArgCase{"PositionMissing", "ad_register_slot", R"({"slotId":"s"})",
                fails(missing("ad_register_slot", "docPosition"))},
        ArgCase{"SlotIdMissingBeforeEverything", "ad_register_slot",
                R"({"adUnitId":5,"docPosition":null})",
                fails(missing("ad_register_slot", "slotId"))},
        ArgCase{"PositionNull", "ad_register_slot", R"({"slotId":"s","docPosition":null})",
                fails_on("docPosition", {"invalid type: null", "struct SlotDocPosition"})}),
    arg_case_name);

// slotId is read before `visible`, so a number there is reported even when `visible` is missing or
// mistyped. Keys are compared letter by letter: "slot_id" does not stand in for "slotId".
INSTANTIATE_TEST_SUITE_P(
    SlotVisibleAndDismiss, Arguments,
    ::testing::Values(
        ArgCase{"VisibleValid", "ad_set_slot_visible", R"({"slotId":"s","visible":false})",
                null_answer()},
        ArgCase{"SlotIdNumberNeverReadsVisible", "ad_set_slot_visible", R"({"slotId":5})",
                fails_on("slotId", {"invalid type", "integer `5`", "expected a string"})},
        ArgCase{"SlotIdNumberBeforeBadVisible", "ad_set_slot_visible",
                R"({"slotId":5,"visible":"x"})",
                fails_on("slotId", {"invalid type", "integer `5`", "expected a string"})},
        ArgCase{"VisibleText", "ad_set_slot_visible", R"({"slotId":"s","visible":"true"})",
                fails_on("visible", {"invalid type", R"(string "true")", "expected a boolean"})},
        ArgCase{"VisibleNumber", "ad_set_slot_visible", R"({"slotId":"s","visible":1})",
                fails_on("visible", {"invalid type", "integer `1`", "expected a boolean"})},
        ArgCase{"VisibleMissing", "ad_set_slot_visible", R"({"slotId":"s"})",
                fails(missing("ad_set_slot_visible", "visible"))},
        ArgCase{"DismissValid", "ad_dismiss_slot", R"({"slotId":"s"})", null_answer()},
        ArgCase{"DismissMissing", "ad_dismiss_slot", R"({"slot_id":"s"})",
                fails(missing("ad_dismiss_slot", "slotId"))},
        ArgCase{"DismissArray", "ad_dismiss_slot", R"({"slotId":["s"]})",
                fails_on("slotId", {"invalid type", "sequence", "expected a string"})}),
    arg_case_name);

std::vector<ArgCase> position_cases() {
  const std::string cmd = "ad_update_slot_position";
  // Pastes the JSON text of a position into otherwise valid arguments: "[5]" becomes
  // {"slotId":"s","docPosition":[5]}. Any error is therefore due to the position.
  auto with = [&](const char* name, std::string position, Outcome outcome) {
    return ArgCase{name, cmd, R"({"slotId":"s","docPosition":)" + position + "}",
                   std::move(outcome)};
  };
  // An empty `expectation` is found in any text, so those cases pin only the number of elements
  // reported.
  auto length = [](const char* n, const char* expectation) {
    return fails_on("docPosition", {std::string("invalid length ") + n, expectation});
  };
  const char* pair = "struct SlotDocPosition with 2 elements";
  // In an object, a mistyped field is reported before a missing one: {"height":"x"} complains of
  // the text, not of the absent documentY. With both mistyped, documentY comes first, whatever the
  // order in the text. In an array, the first two elements are read before the length is judged:
  // [1,"b",3] complains of "b", but [1,2,"x"] of length 3. Numbers too large for a float are
  // accepted.
  return {
      with("Object", R"({"documentY":120.5,"height":280})", null_answer()),
      with("Array", "[120.5,280]", null_answer()),
      with("ObjectWithOtherKeys",
           R"({"width":"x","documentY":-3,"A":{"b":[]},"height":0,"z":null,"documentYs":"x"})",
           null_answer()),
      with("HugeValue", R"({"documentY":1e39,"height":-1e39})", null_answer()),
      with("IntegerForms", "[-9223372036854775808,18446744073709551615]", null_answer()),
      with("EmptyObject", "{}", fails_on("docPosition", {"missing field `documentY`"})),
      with("OnlyDocumentY", R"({"documentY":1})",
           fails_on("docPosition", {"missing field `height`"})),
      with("KeyCaseMatters", R"({"documenty":1,"height":2})",
           fails_on("docPosition", {"missing field `documentY`"})),
      with("OnlyHeightAsText", R"({"height":"x"})",
           fails_on("docPosition", {"invalid type", R"(string "x")", "f32"})),
      with("MistypedBeforeMissing", R"({"documentY":true})",
           fails_on("docPosition", {"invalid type", "boolean `true`", "f32"})),
      with("BothMistypedReportsDocumentY", R"({"height":"h","documentY":"d"})",
           fails_on("docPosition", {"invalid type", R"(string "d")", "f32"})),
      with("DigitsText", R"({"documentY":"12","height":2})",
           fails_on("docPosition", {"invalid type", R"(string "12")", "f32"})),
      with("NullCoordinate", R"({"documentY":1,"height":null})",
           fails_on("docPosition", {"invalid type: null", "f32"})),
      with("NestedCoordinate", "[[1],2]", fails_on("docPosition", {"invalid type", "f32"})),
      with("EmptyArray", "[]", length("0", pair)),
      with("OneElement", "[5]", length("1", pair)),
      with("OneBadElement", R"(["5"])",
           fails_on("docPosition", {"invalid type", R"(string "5")", "f32"})),
      with("ThreeElements", "[1,2,3]", length("3", "")),
      with("ThirdNeverRead", R"([1,2,"x"])", length("3", "")),
      with("SecondBadBeforeLength", R"([1,"b",3])",
           fails_on("docPosition", {"invalid type", R"(string "b")", "f32"})),
      with("Null", "null",
           fails_on("docPosition", {"invalid type: null", "struct SlotDocPosition"})),
      with("Text", R"("120,280")",
           fails_on("docPosition",
                    {"invalid type", R"(string "120,280")", "struct SlotDocPosition"})),
      with("Number", "5",
           fails_on("docPosition", {"invalid type", "integer `5`", "struct SlotDocPosition"})),
      {"SlotIdFirst", cmd, R"({"docPosition":[]})", fails(missing(cmd, "slotId"))},
      {"PositionMissing", cmd, R"({"slotId":"s"})", fails(missing(cmd, "docPosition"))},
  };
}

INSTANTIATE_TEST_SUITE_P(SlotPosition, Arguments, ::testing::ValuesIn(position_cases()),
                         arg_case_name);

// A value that is no string gets the framed type error naming `channel`; a string in the wrong
// format gets the channel error with its text. These cases also run on the shell without state,
// which the ChannelTexts tests do not do.
INSTANTIATE_TEST_SUITE_P(
    SubscribeChannel, Arguments,
    ::testing::Values(
        ArgCase{"Missing", "ad_subscribe", "{}", fails(missing("ad_subscribe", "channel"))},
        ArgCase{"Number", "ad_subscribe", R"({"channel":5})",
                fails_on("channel", {"invalid type", "integer `5`", "expected a string"})},
        ArgCase{"Null", "ad_subscribe", R"({"channel":null})",
                fails_on("channel", {"invalid type: null", "expected a string"})},
        ArgCase{"Negative", "ad_subscribe", R"({"channel":"__CHANNEL__:-1"})",
                fails(bad_channel("__CHANNEL__:-1"))},
        ArgCase{"BareNumber", "ad_subscribe", R"({"channel":"12"})", fails(bad_channel("12"))}),
    arg_case_name);

// ---- Slot position reader and number conversion ----------------------------------------

TEST(SlotPositionReader, ObjectAndArrayShapesGiveTheSamePosition) {
  // The expected values are the nearest floats. From 2^24 on, neighbouring floats are 2 apart, so
  // 16777217 lies midway between 16777216 and 16777218 and goes to the even one, 16777216.
  struct Case {
    const char* position;
    float document_y;
    float height;
  } cases[] = {
      {R"({"documentY":120.5,"height":280})", 120.5f, 280.0f},
      {"[120.5,280]", 120.5f, 280.0f},
      {R"({"height":280,"x":"y","documentY":120.5})", 120.5f, 280.0f},
      {R"({"documentY":-3.25,"height":0})", -3.25f, 0.0f},
      {"[-3.25,0]", -3.25f, 0.0f},
      {R"({"documentY":1e39,"height":1})", kInf, 1.0f},
      {"[1e39,-1e39]", kInf, -kInf},
      {"[16777217,0.1]", 16777216.0f, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    Result<SlotDocPosition> pos = arg_slot_doc_position(
        Json{{"docPosition", Json::parse(c.position)}}, "ad_register_slot", "docPosition");
    ASSERT_TRUE(pos.ok()) << pos.error();
    // Compared exactly, without a tolerance: the reader only converts, so a difference in the last
    // bit would be an error. Equal infinities compare equal, too.
    EXPECT_EQ(pos->document_y, c.document_y);
    EXPECT_EQ(pos->height, c.height);
  }
}

TEST(SlotPositionReader, ErrorsNameTheGivenCommandAndKey) {
  // Neither name belongs to the plugin, which shows that the reader puts the names it is given
  // into the error instead of fixed ones.
  Result<SlotDocPosition> missing_key = arg_slot_doc_position(Json::object(), "cmd_x", "pos");
  ASSERT_FALSE(missing_key.ok());
  EXPECT_EQ(missing_key.error(), missing("cmd_x", "pos"));
  Result<SlotDocPosition> empty =
      arg_slot_doc_position(Json{{"pos", Json::object()}}, "cmd_x", "pos");
  ASSERT_FALSE(empty.ok());
  // rfind with position 0 can match only at the very start, so this tests that the error begins
  // with the prefix; the reason behind it is left open.
  EXPECT_EQ(empty.error().rfind(invalid_args("cmd_x", "pos", ""), 0), 0u) << empty.error();
}

TEST(ToF32, NearestFloatWithInfinitiesBeyondRange) {
  // The numbers are parsed from text so that both kinds reach to_f32: whole numbers such as
  // 16777217 and those with a fraction or an exponent. 18446744073709551615 is 2^64 - 1 and rounds
  // up to 2^64, and 1e-50 is far below the smallest float above zero, so it becomes 0.
  struct Case {
    const char* number;  // JSON text
    float value;
  } cases[] = {
      {"1e39", kInf},
      {"-1e39", -kInf},
      {"3.4028235677973366e38", kInf},  // halfway to the next power of two: ties to even
      {"-3.4028235677973366e38", -kInf},
      {"3.4028235677973362e38", FLT_MAX},  // just below halfway
      {"3.4028234663852886e38", FLT_MAX},
      {"1e-50", 0.0f},
      {"120.5", 120.5f},
      {"0.1", 0.1f},
      {"280", 280.0f},
      {"-7", -7.0f},
      {"16777217", 16777216.0f},  // tie between two floats: the even one
      {"16777219", 16777220.0f},
      {"18446744073709551615", 18446744073709551616.0f},
      {"-9223372036854775808", -9223372036854775808.0f},
  };
  // Equality is exact, but it does not tell 0 from -0.
  for (const Case& c : cases) EXPECT_EQ(to_f32(Json::parse(c.number)), c.value) << c.number;
}

}  // namespace
}  // namespace rh::ad_slots
