// The prefetch files of the data folder: the sources the background prefetch should read,
// its results, and the time the app last asked for them.
#pragma once

#include <chrono>
#include <filesystem>

#include "common/json.h"
#include "common/result.h"
#include "store/kv_store.h"

namespace rh::store {

// Writes "prefetch_last_open.txt": milliseconds since 1970 of `now` ("0" before 1970).
// Every failure is ignored; the folder is not created.
void write_prefetch_last_open(const std::filesystem::path& data_dir,
                              std::chrono::system_clock::time_point now);

// The JSON of "prefetch_results.json" (then deleted), or null.
Result<Json> take_prefetch(const DataDirFn& data_dir);

// Writes `sources` compactly to "prefetch_sources.json".
Result<Json> prefetch_save_sources(const DataDirFn& data_dir, const Json& sources);

}  // namespace rh::store
