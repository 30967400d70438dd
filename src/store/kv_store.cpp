/*
 * Keeps text entries as single files and answers reads from a process-wide cache where it can.
 * Each command first turns its key into a path, and a bad key or an unresolved data folder ends it
 * there. A read shows the cache a fresh stat and opens the file only when no copy fits; a write
 * goes through a temporary file and a rename. Write and removal both drop the cached copy once the
 * file has changed.
 */
#include "store/kv_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <vector>

#include "common/utf8.h"
#include "store/files.h"
#include "store/read_cache.h"

namespace rh::store {

bool is_valid_kv_key(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// A valid key holds no "/", so the result is a direct child of "kv": even the key ".." only gives
// the file name "...txt".
Result<std::filesystem::path> kv_path_for_key(const DataDirFn& data_dir, std::string_view key) {
  if (!is_valid_kv_key(key)) return err("invalid kv key: " + quoted_input(key));
  auto dir = data_dir();
  if (!dir) return err("app_data_dir: " + dir.error());
  return *dir / "kv" / (std::string(key) + ".txt");
}

namespace {

// The entry as an answer names it: inside the data folder, whose place is nobody's business
// of the page's.
std::string shown_entry(std::string_view key) {
  return "kv/" + quoted_input(key) + ".txt";
}

}  // namespace

Result<Json> kv_get(const DataDirFn& data_dir, std::string_view key) {
  auto path = kv_path_for_key(data_dir, key);
  if (!path) return err(path.error());
  const std::string& file = path->native();
  ReadCache& cache = kv_read_cache();
  struct stat now;
  const bool there = ::stat(file.c_str(), &now) == 0;
  if (there) {
    if (std::optional<std::string> copy = cache.find(file, now)) return Json(std::move(*copy));
  }
  // Saved before forget() runs, since the calls it makes may overwrite errno.
  const int stat_error = there ? 0 : errno;
  // Whatever copy there was no longer matches the file.
  cache.forget(file);
  if (stat_error == ENOENT) return Json();
  // Taken before the file is opened, so that a change made during the read looks recent to keep()
  // and the text is not cached.
  timespec read_at{};
  ::clock_gettime(CLOCK_REALTIME, &read_at);
  int errnum = 0;
  struct stat opened;
  auto text = read_whole_file(*path, &errnum, &opened);
  if (!text) {
    // The file can vanish between the stat and the open; that counts as no entry, too.
    if (errnum == ENOENT) return Json();
    return err("kv_get " + shown_entry(key) + ": " + text.error());
  }
  if (!is_valid_utf8(*text))
    return err("kv_get " + shown_entry(key) + ": stream did not contain valid UTF-8");
  // Kept with `opened`, not `now`: a rename between the stat and the open may have put another
  // file at the path.
  cache.keep(file, opened, read_at, *text);
  return Json(std::move(*text));
}

Result<Json> kv_set(const DataDirFn& data_dir, std::string_view key, std::string_view value) {
  auto path = kv_path_for_key(data_dir, key);
  if (!path) return err(path.error());
  if (Status s = make_private_dirs(path->parent_path()); !s) return err("kv mkdir: " + s.error());
  std::filesystem::path tmp = temp_path_for(*path);
  if (Status s = write_file_synced(tmp, value); !s) return err("kv write tmp: " + s.error());
  if (Status s = rename_over(tmp, *path); !s) return err("kv rename: " + s.error());
  kv_read_cache().forget(path->native());
  return Json();
}

Result<Json> kv_remove(const DataDirFn& data_dir, std::string_view key) {
  auto path = kv_path_for_key(data_dir, key);
  if (!path) return err(path.error());
  // Removing a key that has no entry succeeds.
  if (std::remove(path->c_str()) != 0 && errno != ENOENT)
    return err("kv_remove " + shown_entry(key) + ": " + os_error_text(errno));
  kv_read_cache().forget(path->native());
  return Json();
}

void remove_leftover_temp_files(const std::filesystem::path& data_dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Entries end in ".txt"; a ".tmp" file is only ever a write that never reached its rename.
  std::vector<fs::path> leftovers;
  // Paths are collected first and removed after the loop, so the folder does not change under the
  // iterator. A missing folder sets `ec` and the loop never runs.
  for (fs::directory_iterator it(data_dir / "kv", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".tmp" && it->is_regular_file(ec))
      leftovers.push_back(it->path());
  }
  for (const char* name : {"prefetch_sources.tmp", "prefetch_last_open.tmp"}) {
    if (fs::is_regular_file(data_dir / name, ec)) leftovers.push_back(data_dir / name);
  }
  for (const fs::path& path : leftovers) fs::remove(path, ec);
}

}  // namespace rh::store
