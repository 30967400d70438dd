#include "store/kv_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "store/files.h"
#include "store/read_cache.h"
#include "support/test_app.h"

namespace rh {
namespace {

namespace fs = std::filesystem;

class KvStoreTest : public ::testing::Test {
 protected:
  test::TempDir tmp;
  fs::path data = tmp.path() / "com.ravlohub.app";
  store::DataDirFn dir = [this] { return Result<fs::path>(data); };

  std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(KvStoreTest, KeyRule) {
  struct Case {
    std::string key;
    bool valid;
  } cases[] = {
      {"", false},    {"a/b", false},      {"a b", false},           {"a\\b", false},
      {"c:d", false}, {"\xC3\xA1", false}, {"rh-posts-12345", true}, {"Ab.9_x-Z", true},
      {".", true},    {"..", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store::is_valid_kv_key(c.key), c.valid) << c.key;
    auto path = store::kv_path_for_key(dir, c.key);
    if (c.valid) {
      ASSERT_TRUE(path.ok()) << c.key;
      EXPECT_EQ(path->parent_path(), data / "kv") << c.key;
    } else {
      ASSERT_FALSE(path.ok()) << c.key;
      EXPECT_EQ(path.error(), "invalid kv key: " + c.key);
    }
  }
}

TEST_F(KvStoreTest, KeyIsCheckedBeforeTheDataFolder) {
  store::DataDirFn broken = [] { return Result<fs::path>(err("HOME is not set")); };
  EXPECT_EQ(store::kv_get(broken, "a/b").error(), "invalid kv key: a/b");
  EXPECT_EQ(store::kv_get(broken, "ok").error(), "app_data_dir: HOME is not set");
  EXPECT_EQ(store::kv_set(broken, "ok", "v").error(), "app_data_dir: HOME is not set");
  EXPECT_EQ(store::kv_remove(broken, "ok").error(), "app_data_dir: HOME is not set");
}

TEST_F(KvStoreTest, EntryLifecycleOnAFreshInstallation) {
  EXPECT_EQ(*store::kv_get(dir, "k"), Json());
  EXPECT_EQ(*store::kv_remove(dir, "k"), Json());
  ASSERT_TRUE(store::kv_set(dir, "k", "").ok());
  EXPECT_EQ(*store::kv_get(dir, "k"), Json(""));
  const std::string value = "line one\nline two\r\n\xC5\xBE\xC3\xA1\xF0\x9F\x98\x80 \"quoted\"";
  ASSERT_TRUE(store::kv_set(dir, "k", value).ok());
  EXPECT_EQ(*store::kv_get(dir, "k"), Json(value));
  EXPECT_EQ(read(data / "kv" / "k.txt"), value);
  EXPECT_EQ(*store::kv_remove(dir, "k"), Json());
  EXPECT_EQ(*store::kv_get(dir, "k"), Json());
  EXPECT_FALSE(fs::exists(data / "kv" / "k.tmp"));
}

TEST_F(KvStoreTest, FilesArePrivate) {
  ASSERT_TRUE(store::kv_set(dir, "session", "secret").ok());
  struct stat st;
  ASSERT_EQ(stat((data / "kv" / "session.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((data / "kv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(data.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(KvStoreTest, FailedWritesLeaveThePreviousValue) {
  ASSERT_TRUE(store::kv_set(dir, "k", "old").ok());
  // A folder where the temporary file goes: the write fails before the entry is touched.
  fs::create_directory(data / "kv" / "k.tmp");
  auto r = store::kv_set(dir, "k", "new");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("kv write tmp: ", 0), 0u) << r.error();
  EXPECT_EQ(*store::kv_get(dir, "k"), Json("old"));
  fs::remove(data / "kv" / "k.tmp");

  // A non-empty folder in place of the entry: the rename fails.
  fs::create_directories(data / "kv" / "d.txt" / "inner");
  r = store::kv_set(dir, "d", "v");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("kv rename: ", 0), 0u) << r.error();

  // A file where the "kv" folder goes.
  test::TempDir other;
  fs::path blocked = other.path() / "app";
  fs::create_directories(blocked);
  std::ofstream(blocked / "kv") << "x";
  store::DataDirFn blocked_dir = [&] { return Result<fs::path>(blocked); };
  r = store::kv_set(blocked_dir, "k", "v");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("kv mkdir: ", 0), 0u) << r.error();
}

TEST_F(KvStoreTest, UnreadableEntriesFailWithTheirPlaceInTheDataFolder) {
  fs::create_directories(data / "kv");
  std::ofstream(data / "kv" / "bad.txt", std::ios::binary) << "ok \xFF\xFE bytes";
  auto r = store::kv_get(dir, "bad");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "kv_get kv/bad.txt: stream did not contain valid UTF-8");

  fs::create_directories(data / "kv" / "dir.txt");
  r = store::kv_get(dir, "dir");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "kv_get kv/dir.txt: Is a directory");

  fs::create_directories(data / "kv" / "full.txt" / "x");
  r = store::kv_remove(dir, "full");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("kv_remove kv/full.txt: ", 0), 0u) << r.error();
  EXPECT_EQ(r.error().find(tmp.path().string()), std::string::npos) << r.error();
}

// A long key is quoted only by its start: an answer never grows with its input.
TEST_F(KvStoreTest, ErrorsQuoteOnlyTheStartOfALongKey) {
  const std::string quoted = std::string(64, 'k') + "\u2026";
  struct {
    std::string key, error;
  } cases[] = {
      {std::string(1 << 20, 'k') + "/", "invalid kv key: " + quoted},
      {std::string(64, 'k') + "/", "invalid kv key: " + std::string(64, 'k') + "\u2026"},
      {std::string(63, 'k') + "/", "invalid kv key: " + std::string(63, 'k') + "/"},
      // Cut before a character, never inside one.
      {std::string(63, 'k') + "\u017e/", "invalid kv key: " + std::string(63, 'k') + "\u2026"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store::kv_set(dir, c.key, "v").error(), c.error);
    EXPECT_EQ(store::kv_get(dir, c.key).error(), c.error);
  }
  // A valid key too long for a file name.
  const std::string long_key(100000, 'k');
  auto r = store::kv_set(dir, long_key, "v");
  ASSERT_FALSE(r.ok());
  r = store::kv_get(dir, long_key);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "kv_get kv/" + quoted + ".txt: File name too long");
  r = store::kv_remove(dir, long_key);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "kv_remove kv/" + quoted + ".txt: File name too long");
}

TEST_F(KvStoreTest, LeftoverTemporaryFilesAreRemovedAtStart) {
  store::remove_leftover_temp_files(data);  // no folder yet: nothing to do
  ASSERT_TRUE(store::kv_set(dir, "k", "kept").ok());
  for (const char* name : {"k.tmp", "other.tmp", "x.y.tmp"})
    std::ofstream(data / "kv" / name) << "partial";
  std::ofstream(data / "prefetch_sources.tmp") << "[";
  std::ofstream(data / "prefetch_last_open.tmp") << "1";
  std::ofstream(data / "kv" / "notes.txt.bak") << "not ours to judge";
  fs::create_directory(data / "kv" / "folder.tmp");

  store::remove_leftover_temp_files(data);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(data / "kv"))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"folder.tmp", "k.txt", "notes.txt.bak"}));
  EXPECT_FALSE(fs::exists(data / "prefetch_sources.tmp"));
  EXPECT_FALSE(fs::exists(data / "prefetch_last_open.tmp"));
  EXPECT_EQ(*store::kv_get(dir, "k"), Json("kept"));
}

TEST_F(KvStoreTest, AtomicWriteHelperReplacesTheTarget) {
  fs::create_directories(data);
  fs::path target = data / "prefetch_sources.json";
  ASSERT_TRUE(store::write_file_atomically(target, "first").ok());
  ASSERT_TRUE(store::write_file_atomically(target, "second").ok());
  EXPECT_EQ(read(target), "second");
  EXPECT_FALSE(fs::exists(data / "prefetch_sources.tmp"));
  EXPECT_FALSE(store::write_file_atomically(tmp.path() / "missing" / "f.txt", "x").ok());
}

// Another program (rh-call, a backup tool) may change an entry behind the app's back: a
// kept copy never hides that.
TEST_F(KvStoreTest, ChangesByOtherWritersAreSeenAfterACopyIsKept) {
  struct Case {
    std::string key;
    std::function<void(const fs::path&)> change;
    Result<Json> expected;
  };
  auto write = [](const fs::path& p, std::string_view text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
  };
  const std::vector<Case> cases = {
      {"renamed",
       [&](const fs::path& p) {
         write(p.string() + ".new", "value-2");
         fs::rename(p.string() + ".new", p);
       },
       Json("value-2")},
      {"rewritten", [&](const fs::path& p) { write(p, "value-3"); }, Json("value-3")},
      {"removed", [](const fs::path& p) { fs::remove(p); }, Json()},
      {"directory",
       [](const fs::path& p) {
         fs::remove(p);
         fs::create_directory(p);
       },
       Result<Json>(err("kv_get kv/directory.txt: Is a directory"))},
      {"invalid", [&](const fs::path& p) { write(p, "value-\xFF"); },
       Result<Json>(err("kv_get kv/invalid.txt: stream did not contain valid UTF-8"))},
  };
  for (const Case& c : cases) ASSERT_TRUE(store::kv_set(dir, c.key, "value-1").ok());
  // Only entries whose last change is older than the file clock's tick are kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  for (const Case& c : cases) {
    ASSERT_EQ(*store::kv_get(dir, c.key), Json("value-1")) << c.key;
    ASSERT_EQ(*store::kv_get(dir, c.key), Json("value-1")) << c.key;
  }
  for (const Case& c : cases) c.change(data / "kv" / (c.key + ".txt"));
  for (const Case& c : cases) {
    Result<Json> got = store::kv_get(dir, c.key);
    ASSERT_EQ(got.ok(), c.expected.ok()) << c.key;
    if (got.ok())
      EXPECT_EQ(*got, *c.expected) << c.key;
    else
      EXPECT_EQ(got.error(), c.expected.error()) << c.key;
  }
}

TEST(ReadCacheTest, ACopyAnswersOnlyForTheFileItWasReadFrom) {
  store::ReadCache cache(store::ReadCache::Limits{std::chrono::seconds(1), 8, 12});
  struct stat file {};
  file.st_mode = S_IFREG | 0600;
  file.st_dev = 3;
  file.st_ino = 42;
  file.st_size = 5;
  file.st_mtim = file.st_ctim = {1000, 500};
  const timespec later{1002, 0};
  cache.keep("/kv/a.txt", file, later, "hello");
  EXPECT_EQ(cache.find("/kv/a.txt", file), "hello");
  EXPECT_EQ(cache.find("/kv/b.txt", file), std::nullopt);

  const std::vector<std::pair<std::string, std::function<void(struct stat&)>>> changes = {
      {"device", [](struct stat& s) { s.st_dev = 4; }},
      {"inode", [](struct stat& s) { s.st_ino = 43; }},
      {"size", [](struct stat& s) { s.st_size = 6; }},
      {"modified", [](struct stat& s) { s.st_mtim.tv_nsec += 1; }},
      {"changed", [](struct stat& s) { s.st_ctim.tv_sec += 1; }},
      {"kind", [](struct stat& s) { s.st_mode = S_IFDIR | 0700; }},
  };
  for (const auto& [what, change] : changes) {
    struct stat now = file;
    change(now);
    EXPECT_EQ(cache.find("/kv/a.txt", now), std::nullopt) << what;
  }

  // Not kept: changed within the settle time of the read (or after it, by a clock that went
  // back), read while it changed size, larger than an entry may be.
  const std::vector<std::tuple<std::string, timespec, std::string>> refused = {
      {"recent", {1000, 900000000}, "hello"},
      {"future", {999, 0}, "hello"},
      {"torn", later, "hell"},
  };
  for (const auto& [what, read_at, text] : refused) {
    cache.keep("/kv/a.txt", file, read_at, text);
    EXPECT_EQ(cache.find("/kv/a.txt", file), std::nullopt) << what;
  }
  struct stat big = file;
  big.st_size = 9;
  cache.keep("/kv/big.txt", big, later, "123456789");
  EXPECT_EQ(cache.find("/kv/big.txt", big), std::nullopt);

  // Past the total, the copies kept so far make way.
  cache.keep("/kv/a.txt", file, later, "hello");
  cache.keep("/kv/c.txt", file, later, "world");
  EXPECT_EQ(cache.find("/kv/c.txt", file), "world");
  cache.keep("/kv/d.txt", file, later, "again");
  EXPECT_EQ(cache.find("/kv/a.txt", file), std::nullopt);
  EXPECT_EQ(cache.find("/kv/d.txt", file), "again");
  cache.forget("/kv/d.txt");
  EXPECT_EQ(cache.find("/kv/d.txt", file), std::nullopt);
}

}  // namespace
}  // namespace rh
