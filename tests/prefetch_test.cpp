/*
 * Exercises the prefetch store against a throwaway folder by calling its functions and then
 * reading the raw files they leave behind. Results are handed over once and consumed, sources are
 * written as JSON, and both calls also stamp the time of the last open. The folder reaches the
 * store through a callback, so the tests can supply a path that does not exist yet or an error.
 * Each test gets a fresh fixture, but the cases looped over inside one test share its folder and
 * must clean up after themselves.
 */
#include "store/prefetch.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_app.h"

namespace rh {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

class PrefetchTest : public ::testing::Test {
 protected:
  test::TempDir tmp;
  fs::path data = tmp.path() / "com.ravlohub.app";
  // Captures this and reads data when called, so it is valid only while the fixture lives. It
  // hands out the path without creating the folder.
  store::DataDirFn dir = [this] { return Result<fs::path>(data); };

  std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
};

TEST_F(PrefetchTest, TakeReadsOnceAndStampsTheTime) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    Json expected;
  } cases[] = {
      {"no file", std::nullopt, Json()},
      {"not json", "{oops", Json()},
      {"array", R"([{"sourceId":"s1"},2])", Json::parse(R"([{"sourceId":"s1"},2])")},
      {"not utf-8", "\"\xFF\"", Json()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(data);
    // Drops the previous case's stamp, so the one read below must come from this pass.
    fs::remove(data / "prefetch_last_open.txt");
    if (c.file) write(data / "prefetch_results.json", *c.file);
    // Taken before the call and cut to whole milliseconds like the stamp, so a stamp within the
    // same millisecond still passes the >= check.
    auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                      system_clock::now().time_since_epoch())
                      .count();
    EXPECT_EQ(*store::take_prefetch(dir), c.expected);
    // Text that is not UTF-8 counts as no file; anything readable is consumed.
    if (c.file && c.name != std::string("not utf-8")) {
      EXPECT_FALSE(fs::exists(data / "prefetch_results.json"));
    }
    std::string stamp = read(data / "prefetch_last_open.txt");
    ASSERT_FALSE(stamp.empty());
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_GE(std::stoll(stamp), before);
    // For the text that is not UTF-8 the file is still there, and the second call again yields
    // null because it still cannot be read.
    EXPECT_EQ(*store::take_prefetch(dir), Json()) << "consumed once";
    // Clears that surviving file; the other cases have nothing left to remove.
    fs::remove(data / "prefetch_results.json");
  }
}

TEST_F(PrefetchTest, TakeWithoutADataFolderCreatesNothing) {
  EXPECT_EQ(*store::take_prefetch(dir), Json());
  EXPECT_FALSE(fs::exists(data));
}

TEST_F(PrefetchTest, SaveSourcesWritesCompactSortedJson) {
  // The data folder does not exist at this point, so saving has to create it, unlike taking. A
  // null value is stored as the text null, not skipped.
  ASSERT_TRUE(store::prefetch_save_sources(dir, Json()).ok());
  EXPECT_EQ(read(data / "prefetch_sources.json"), "null");
  Json sources = Json::parse(R"([{"z":1,"a":{"y":true,"b":"x"}}])");
  ASSERT_TRUE(store::prefetch_save_sources(dir, sources).ok());
  EXPECT_EQ(read(data / "prefetch_sources.json"), R"([{"a":{"b":"x","y":true},"z":1}])");
  EXPECT_TRUE(fs::exists(data / "prefetch_last_open.txt"));

  store::DataDirFn broken = [] { return Result<fs::path>(err("no home")); };
  EXPECT_EQ(store::prefetch_save_sources(broken, Json()).error(), "app_data_dir: no home");
  EXPECT_EQ(store::take_prefetch(broken).error(), "app_data_dir: no home");
}

TEST_F(PrefetchTest, LastOpenIsMillisecondsOrZeroBefore1970) {
  fs::create_directories(data);
  using namespace std::chrono;
  // Fractions are cut, not rounded: 123999999 ns past the second gives 123 ms. One nanosecond
  // before the epoch gives 0, never a minus sign, which keeps the stamp all digits. The nanosecond
  // values compile only where system_clock ticks that finely.
  struct Case {
    system_clock::time_point when;
    std::string expected;
  } cases[] = {
      {system_clock::time_point(seconds(1700000000) + nanoseconds(123999999)), "1700000000123"},
      {system_clock::time_point(seconds(0)), "0"},
      {system_clock::time_point(-seconds(86400)), "0"},
      {system_clock::time_point(-nanoseconds(1)), "0"},
  };
  for (const Case& c : cases) {
    store::write_prefetch_last_open(data, c.when);
    EXPECT_EQ(read(data / "prefetch_last_open.txt"), c.expected);
  }
  // A missing folder is not created and the failure is silent.
  store::write_prefetch_last_open(tmp.path() / "missing", system_clock::now());
  EXPECT_FALSE(fs::exists(tmp.path() / "missing"));
}

}  // namespace
}  // namespace rh
