#include "store/kv_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "store/files.h"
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

TEST_F(KvStoreTest, UnreadableEntriesFailWithTheirPath) {
  fs::create_directories(data / "kv");
  std::ofstream(data / "kv" / "bad.txt", std::ios::binary) << "ok \xFF\xFE bytes";
  auto r = store::kv_get(dir, "bad");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("kv_get " + (data / "kv" / "bad.txt").string() + ": ", 0), 0u)
      << r.error();

  fs::create_directories(data / "kv" / "dir.txt");
  r = store::kv_get(dir, "dir");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "kv_get " + (data / "kv" / "dir.txt").string() + ": Is a directory");

  fs::create_directories(data / "kv" / "full.txt" / "x");
  r = store::kv_remove(dir, "full");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("kv_remove " + (data / "kv" / "full.txt").string() + ": ", 0), 0u);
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

}  // namespace
}  // namespace rh
