// The key-value store: one text file per key in the folder "kv" of the data folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace rh::store {

// Resolves the data folder; asked only when a command needs it.
using DataDirFn = std::function<Result<std::filesystem::path>()>;

// Non-empty, and only ASCII letters, digits, "-", "." and "_".
bool is_valid_kv_key(std::string_view key);

// The entry file "<data folder>/kv/<key>.txt", or "invalid kv key: <key>" /
// "app_data_dir: <error>". The key is tested before the data folder is resolved. Errors
// quote at most the start of a long key, and name entries inside the data folder only
// ("kv_get kv/<key>.txt: ..."), never by their full path.
Result<std::filesystem::path> kv_path_for_key(const DataDirFn& data_dir, std::string_view key);

// The stored text, or null when the key has no entry.
Result<Json> kv_get(const DataDirFn& data_dir, std::string_view key);
Result<Json> kv_set(const DataDirFn& data_dir, std::string_view key, std::string_view value);
Result<Json> kv_remove(const DataDirFn& data_dir, std::string_view key);

// Removes the temporary files that writes cut short (a killed process) left in the "kv"
// folder and beside the prefetch files; nothing when the folder does not exist. Run at start,
// before any write.
void remove_leftover_temp_files(const std::filesystem::path& data_dir);

}  // namespace rh::store
