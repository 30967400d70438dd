// Copies of store entries read lately, each kept with the look of the file it was read from,
// so that a repeated read costs one stat instead of opening and reading the file again.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace rh::store {

// What a file looked like when its text was read. Writers replace an entry by renaming a new
// file over it, and any write to a file moves its change time, so a file that still has the
// same device, inode, size and times holds the same text.
struct FileLook {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  static FileLook of(const struct stat& st);
  bool operator==(const FileLook& other) const;
};

class ReadCache {
 public:
  struct Limits {
    // A file changed less than this before it was read may change again within the same
    // tick of the file system's clock and keep its times: its copy could not be told stale.
    std::chrono::nanoseconds settle_time{std::chrono::milliseconds(50)};
    std::size_t max_entry_bytes = 256 * 1024;
    std::size_t max_total_bytes = 1024 * 1024;
  };

  ReadCache() = default;
  explicit ReadCache(Limits limits) : limits_(limits) {}

  // The copy of the text at `path`, when `now` (a fresh stat of it) is the file it was read
  // from.
  std::optional<std::string> find(const std::string& path, const struct stat& now) const;

  // Keeps `text`, read from the file `read_from` describes (its fstat while open) at
  // `read_at` (the system clock before the read began), unless the file is not a regular
  // one, changed too recently to be told apart from a later change, or is too large.
  void keep(const std::string& path, const struct stat& read_from, timespec read_at,
            std::string_view text);

  void forget(const std::string& path);

 private:
  struct Entry {
    FileLook look;
    std::string text;
  };

  void erase_locked(const std::string& path);

  Limits limits_;
  mutable std::mutex mu_;
  std::unordered_map<std::string, Entry> entries_;
  std::size_t total_bytes_ = 0;
};

// The key-value store's copies.
ReadCache& kv_read_cache();

}  // namespace rh::store
