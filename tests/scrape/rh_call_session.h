// One rh-call process for a test, fed command by command: each call waits for its answer
// (and a scrape for its event), so a test can order its commands and read what each did.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "support/test_app.h"

namespace rh::test {

class RhCallSession {
 public:
  // Starts rh-call with `settings` as its settings file.
  explicit RhCallSession(const Json& settings) {
    std::ofstream(dir_.path() / "settings.json") << settings.dump();
    const std::string command = "RAVLOHUB_SETTINGS='" + (dir_.path() / "settings.json").string() +
                                "' XDG_DATA_HOME='" + dir_.path().string() + "' '" + RH_CALL_PATH +
                                "' > '" + out_path().string() + "' 2> '" + err_path().string() +
                                "'";
    pipe_ = popen(command.c_str(), "w");
  }
  ~RhCallSession() { finish(); }
  RhCallSession(const RhCallSession&) = delete;
  RhCallSession& operator=(const RhCallSession&) = delete;

  // Sends {"cmd", "args"} and returns its answer ({"ok": ...} or {"err": ...}).
  Json call(const std::string& cmd, const Json& args) {
    const std::size_t before = answers().size();
    send(Json{{"cmd", cmd}, {"args", args}});
    if (!wait_until([&] { return answers().size() > before; })) return Json{{"timeout", cmd}};
    return answers()[before];
  }

  // Sends one input line as it is and returns the answer it gets.
  Json call_line(const std::string& line) {
    const std::size_t before = answers().size();
    send_text(line + "\n");
    if (!wait_until([&] { return answers().size() > before; })) return Json{{"timeout", line}};
    return answers()[before];
  }

  // Runs "rh_scrape_profile" and returns the payload of its event.
  Json scrape(const std::string& network, const std::string& profile, const std::string& source) {
    Json answer = call("rh_scrape_profile",
                       {{"network", network}, {"profileName", profile}, {"sourceId", source}});
    EXPECT_EQ(answer, (Json{{"ok", nullptr}})) << source;
    std::optional<Json> payload;
    wait_until([&] { return (payload = event_for(source)).has_value(); });
    return payload.value_or(Json{{"timeout", source}});
  }

  // Ends the input and waits for the process to exit.
  void finish() {
    if (pipe_ == nullptr) return;
    EXPECT_EQ(pclose(pipe_), 0);
    pipe_ = nullptr;
  }

  std::string out() const { return read(out_path()); }
  std::string err() const { return read(err_path()); }

 private:
  std::filesystem::path out_path() const { return dir_.path() / "out.txt"; }
  std::filesystem::path err_path() const { return dir_.path() / "err.txt"; }

  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void send(const Json& line) { send_text(line.dump() + "\n"); }
  void send_text(const std::string& text) {
    ASSERT_NE(pipe_, nullptr);
    std::fwrite(text.data(), 1, text.size(), pipe_);
    std::fflush(pipe_);
  }

  template <typename Done>
  bool wait_until(Done done) {
    for (int i = 0; i < 6000; ++i) {  // at most a minute, so a bug cannot hang the suite
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "rh-call gave no answer in time\n" << out() << err();
    return false;
  }

  // The JSON lines of the output (its only content; a line still being written is skipped).
  std::vector<Json> lines() const {
    std::vector<Json> values;
    std::istringstream text(out());
    for (std::string line; std::getline(text, line);) {
      if (auto value = parse_json(line)) values.push_back(std::move(*value));
    }
    return values;
  }

  std::vector<Json> answers() const {
    std::vector<Json> out;
    for (Json& v : lines())
      if (!v.contains("event")) out.push_back(std::move(v));
    return out;
  }

  std::optional<Json> event_for(const std::string& source) const {
    for (const Json& v : lines()) {
      if (v.contains("event") && v["event"] == "rh-scraped-posts" &&
          v["payload"].value("sourceId", "") == source)
        return v["payload"];
    }
    return std::nullopt;
  }

  TempDir dir_;
  std::FILE* pipe_ = nullptr;
};

}  // namespace rh::test
