#include "store/kv_store.h"

#include <cerrno>
#include <cstdio>

#include "common/utf8.h"
#include "store/files.h"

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

Result<std::filesystem::path> kv_path_for_key(const DataDirFn& data_dir, std::string_view key) {
  if (!is_valid_kv_key(key)) return err("invalid kv key: " + std::string(key));
  auto dir = data_dir();
  if (!dir) return err("app_data_dir: " + dir.error());
  return *dir / "kv" / (std::string(key) + ".txt");
}

Result<Json> kv_get(const DataDirFn& data_dir, std::string_view key) {
  auto path = kv_path_for_key(data_dir, key);
  if (!path) return err(path.error());
  int errnum = 0;
  auto text = read_whole_file(*path, &errnum);
  if (!text) {
    if (errnum == ENOENT) return Json();
    return err("kv_get " + path->string() + ": " + text.error());
  }
  if (!is_valid_utf8(*text))
    return err("kv_get " + path->string() + ": stream did not contain valid UTF-8");
  return Json(std::move(*text));
}

Result<Json> kv_set(const DataDirFn& data_dir, std::string_view key, std::string_view value) {
  auto path = kv_path_for_key(data_dir, key);
  if (!path) return err(path.error());
  if (Status s = make_private_dirs(path->parent_path()); !s) return err("kv mkdir: " + s.error());
  std::filesystem::path tmp = temp_path_for(*path);
  if (Status s = write_file_synced(tmp, value); !s) return err("kv write tmp: " + s.error());
  if (Status s = rename_over(tmp, *path); !s) return err("kv rename: " + s.error());
  return Json();
}

Result<Json> kv_remove(const DataDirFn& data_dir, std::string_view key) {
  auto path = kv_path_for_key(data_dir, key);
  if (!path) return err(path.error());
  if (std::remove(path->c_str()) != 0 && errno != ENOENT)
    return err("kv_remove " + path->string() + ": " + os_error_text(errno));
  return Json();
}

}  // namespace rh::store
