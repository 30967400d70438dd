/*
 * Holds file texts in memory under one mutex and hands a copy out only while a fresh stat equals
 * the look stored with it. Keeping a text first drops the older copy for that path, and
 * `total_bytes_` follows each insertion and removal, so it stays the sum of the stored text sizes.
 */
#include "store/read_cache.h"

namespace rh::store {

namespace {

std::chrono::nanoseconds since_epoch(timespec t) {
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

bool same_time(timespec a, timespec b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

FileLook FileLook::of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool FileLook::operator==(const FileLook& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         same_time(modified, other.modified) && same_time(changed, other.changed);
}

std::optional<std::string> ReadCache::find(const std::string& path, const struct stat& now) const {
  if (!S_ISREG(now.st_mode)) return std::nullopt;
  std::lock_guard lock(mu_);
  auto it = entries_.find(path);
  if (it == entries_.end() || !(it->second.look == FileLook::of(now))) return std::nullopt;
  return it->second.text;
}

void ReadCache::keep(const std::string& path, const struct stat& read_from, timespec read_at,
                     std::string_view text) {
  // A clock that has gone back makes the file look recent, and so not kept.
  const bool settled = since_epoch(read_at) - since_epoch(read_from.st_ctim) >= limits_.settle_time;
  // A size that differs from the stat means the file changed while it was read, so that text is
  // not kept.
  const bool keepable = S_ISREG(read_from.st_mode) && settled &&
                        text.size() <= limits_.max_entry_bytes &&
                        static_cast<std::size_t>(read_from.st_size) == text.size();
  std::lock_guard lock(mu_);
  erase_locked(path);
  if (!keepable) return;
  // There is no eviction by age: with 900000 bytes held, a text of 200000 would make 1100000,
  // above the default 1048576, so all copies go and the new one starts again at 200000.
  if (total_bytes_ + text.size() > limits_.max_total_bytes) {
    entries_.clear();
    total_bytes_ = 0;
  }
  entries_.emplace(path, Entry{FileLook::of(read_from), std::string(text)});
  total_bytes_ += text.size();
}

void ReadCache::forget(const std::string& path) {
  std::lock_guard lock(mu_);
  erase_locked(path);
}

// The caller must hold `mu_`; the mutex is not recursive, so locking it here again would be
// undefined.
void ReadCache::erase_locked(const std::string& path) {
  auto it = entries_.find(path);
  if (it == entries_.end()) return;
  total_bytes_ -= it->second.text.size();
  entries_.erase(it);
}

ReadCache& kv_read_cache() {
  static ReadCache cache;
  return cache;
}

}  // namespace rh::store
