// rh-call itself: input lines with wrong-typed fields answer an error line and the run goes
// on; standard output carries whole JSON lines only, the app's log lines go to standard
// error; the store's leftover temporary files are gone once the app has started.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "rh_call_session.h"

namespace rh {
namespace {

namespace fs = std::filesystem;

// Checks the command loop of rh-call from outside, through its input, output and exit code. The
// first two tests use a session that waits for each answer, so every error can be tied to the line
// that caused it. The last two start the program through the shell with its input prepared,
// because one needs many commands racing each other and the other needs files in place before the
// start.
TEST(RhCall, WrongTypedFieldsAnswerAnErrorAndTheRunGoesOn) {
  test::RhCallSession session(Json::object());
  const Json kv_get = {{"cmd", "rh_kv_get"}, {"args", {{"key", "a"}}}};
  // Copies the valid line and replaces whole top-level fields, so each case has one fault in an
  // otherwise good command. Giving "args" replaces the entire object, not just its key.
  const auto with = [&kv_get](const Json& fields) {
    Json line = kv_get;
    line.update(fields);
    return line;
  };
  struct {
    Json line;
    std::string error;
  } cases[] = {
      {with({{"url", 5}}), "rh-call: \"url\" must be text, got integer `5`"},
      {with({{"url", nullptr}}), "rh-call: \"url\" must be text, got null"},
      {with({{"window", Json::array()}}), "rh-call: \"window\" must be text, got sequence"},
      {with({{"window", {{"a", 1}}}}), "rh-call: \"window\" must be text, got map"},
      {with({{"args", "key=a"}}), "rh-call: \"args\" must be an object, got string \"key=a\""},
      {with({{"args", Json::array({"a"})}}), "rh-call: \"args\" must be an object, got sequence"},
      {{{"cmd", 5}}, "rh-call: expected {\"cmd\": text, \"args\": object}"},
      {Json::array({"rh_kv_get"}), "rh-call: expected {\"cmd\": text, \"args\": object}"},
  };
  for (const auto& c : cases) {
    // Sent as a raw line, because call() builds the {"cmd", "args"} object itself and could not
    // produce these shapes.
    EXPECT_EQ(session.call_line(c.line.dump()), (Json{{"err", c.error}})) << c.line;
    // A good command after each bad one proves that the loop still reads and answers. The value
    // stored here is read back at the end.
    EXPECT_EQ(session.call("rh_kv_set", {{"key", "a"}, {"value", "still here"}}),
              (Json{{"ok", nullptr}}));
  }
  // Cut-off JSON gets the same message as valid JSON of the wrong shape.
  EXPECT_EQ(session.call_line("{\"cmd\": \"rh_kv_get\", "),
            (Json{{"err", "rh-call: expected {\"cmd\": text, \"args\": object}"}}));
  EXPECT_EQ(session.call_line(kv_get.dump()), (Json{{"ok", "still here"}}));
  // A page's address and window given as text are used as given.
  EXPECT_EQ(session.call_line(with({{"url", "https://evil.example/"}}).dump()),
            (Json{{"err", "Command rh_kv_get not allowed by ACL"}}));
  session.finish();
}

TEST(RhCall, ErrorsQuoteOnlyTheStartOfTheirInput) {
  test::RhCallSession session(Json::object());
  // 1,048,576 characters, far beyond what a file name may hold, so a key that passes the name
  // check still fails in the file system.
  const std::string huge(1 << 20, 'x');
  // Quoted input is cut to 64 characters and an ellipsis. The cut counts from the start of the
  // quoted text, so for the command "rh_xxx…" the prefix uses up three of the 64 and 61 x's
  // remain, hence substr(3) in the last case.
  const std::string start = std::string(64, 'x') + "\u2026";
  struct {
    std::string cmd;
    Json args;
    std::string error;
  } cases[] = {
      {"rh_kv_get", {{"key", huge + "/"}}, "invalid kv key: " + start},
      {"rh_kv_set", {{"key", huge}, {"value", "v"}}, "kv write tmp: File name too long"},
      {"rh_kv_get", {{"key", huge}}, "kv_get kv/" + start + ".txt: File name too long"},
      {"rh_kv_remove", {{"key", huge}}, "kv_remove kv/" + start + ".txt: File name too long"},
      {"rh_kv_set",
       {{"key", "a"}, {"value", 1}},
       "invalid args `value` for command `rh_kv_set`: invalid type: integer `1`, expected a "
       "string"},
      {"rh_scrape_profile",
       {{"network", Json::array()}, {"profileName", huge}, {"sourceId", "s"}},
       "invalid args `network` for command `rh_scrape_profile`: invalid type: sequence, expected "
       "a string"},
      {"rh_podcast_playback",
       {{"state", huge}, {"title", "t"}, {"positionMs", huge}, {"durationMs", 1}},
       "invalid args `positionMs` for command `rh_podcast_playback`: invalid type: string \"" +
           start + "\", expected i64"},
      {"rh_" + huge, Json::object(), "Command rh_" + start.substr(3) + " not found"},
  };
  for (const auto& c : cases) {
    const Json answer = session.call(c.cmd, c.args);
    EXPECT_EQ(answer, (Json{{"err", c.error}})) << c.cmd;
  }
  session.finish();
}

TEST(RhCall, StandardOutputCarriesWholeJsonLinesOnly) {
  // Scrapes of networks without a scraper answer at once, emit an event and log lines on
  // both streams from their own threads, all racing the answers of the store's commands.
  test::TempDir dir;
  {
    // The enclosing block closes this stream, which flushes the commands to disk before the
    // program reads them.
    std::ofstream in(dir.path() / "in.jsonl");
    // Each round writes two commands, so 300 rounds give 600 answers, and the scrape in each round
    // adds one event. Odd rounds name TikTok and even ones an unknown network.
    for (int i = 0; i < 300; ++i) {
      const std::string n = std::to_string(i);
      in << Json{{"cmd", "rh_scrape_profile"},
                 {"args",
                  {{"network", i % 2 ? "TikTok" : "Nope"},
                   {"profileName", "p" + n},
                   {"sourceId", "s" + n}}}}
                .dump()
         << "\n"
         << Json{{"cmd", "rh_kv_set"}, {"args", {{"key", "k" + n}, {"value", n}}}}.dump() << "\n";
    }
  }
  const std::string command = "XDG_DATA_HOME='" + dir.path().string() + "' '" + RH_CALL_PATH +
                              "' < '" + (dir.path() / "in.jsonl").string() + "' > '" +
                              (dir.path() / "out.txt").string() + "' 2> '" +
                              (dir.path() / "err.txt").string() + "'";
  // Returns only after the program has exited, so both files are complete, including what the
  // scrape threads wrote.
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  std::istringstream out(read(dir.path() / "out.txt"));
  int answers = 0, events = 0;
  for (std::string line; std::getline(out, line);) {
    auto value = parse_json(line);
    // Two threads writing into one line, or a log line on the wrong stream, would leave text that
    // does not parse.
    ASSERT_TRUE(value) << line;
    (value->contains("event") ? events : answers) += 1;
  }
  EXPECT_EQ(answers, 600);
  EXPECT_EQ(events, 300);
  const std::string err = read(dir.path() / "err.txt");
  EXPECT_NE(err.find("[RH TT] TikTok scraping is mobile-only for now\n"), std::string::npos);
  EXPECT_NE(err.find("[RH] Unknown network: Nope\n"), std::string::npos);
}

TEST(RhCall, StartRemovesTheStoresLeftoverTemporaryFiles) {
  test::TempDir home;
  // The app's own folder under XDG_DATA_HOME. The files must lie exactly here for the start to
  // find them.
  const fs::path data = home.path() / "com.ravlohub.app";
  fs::create_directories(data / "kv");
  std::ofstream(data / "kv" / "a.txt") << "kept";
  std::ofstream(data / "kv" / "a.tmp") << "cut short";
  std::ofstream(data / "prefetch_sources.tmp") << "[";
  // The pipe closes after one command, which ends the input and lets the program exit by itself.
  const std::string command =
      "echo '{\"cmd\":\"rh_kv_get\",\"args\":{\"key\":\"a\"}}' | "
      "XDG_DATA_HOME='" +
      home.path().string() + "' '" + RH_CALL_PATH + "' > '" + (home.path() / "out.txt").string() +
      "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream out(home.path() / "out.txt");
  std::string line;
  std::getline(out, line);
  // The answer shows that a.txt survived with its content, although the removed a.tmp shares its
  // stem.
  EXPECT_EQ(line, R"({"ok":"kept"})");
  EXPECT_FALSE(fs::exists(data / "kv" / "a.tmp"));
  EXPECT_FALSE(fs::exists(data / "prefetch_sources.tmp"));
  EXPECT_TRUE(fs::exists(data / "kv" / "a.txt"));
}

}  // namespace
}  // namespace rh
