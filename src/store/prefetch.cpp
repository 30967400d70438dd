/*
 * Hands over the background prefetch's results and stores the sources it should read. Both
 * commands resolve the data folder first and also record the current time as the last open.
 */
#include "store/prefetch.h"

#include <cstdio>
#include <string>

#include "common/utf8.h"
#include "store/files.h"

namespace rh::store {

void write_prefetch_last_open(const std::filesystem::path& data_dir,
                              std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  auto since = now.time_since_epoch();
  // duration_cast drops the fraction: 1.9999 s after the epoch is written as "1999".
  long long ms = since.count() < 0 ? 0 : duration_cast<milliseconds>(since).count();
  (void)write_file_atomically(data_dir / "prefetch_last_open.txt", std::to_string(ms));
}

Result<Json> take_prefetch(const DataDirFn& data_dir) {
  auto dir = data_dir();
  if (!dir) return err("app_data_dir: " + dir.error());
  write_prefetch_last_open(*dir, std::chrono::system_clock::now());
  std::filesystem::path file = *dir / "prefetch_results.json";
  int errnum = 0;
  auto text = read_whole_file(file, &errnum);
  // Missing, unreadable or non-UTF-8 results all answer null, and such a file is left in place.
  if (!text || !is_valid_utf8(*text)) return Json();
  // Deleted before parsing, so text that is not JSON is gone after one attempt as well.
  std::remove(file.c_str());
  auto value = parse_json(*text);
  return value ? std::move(*value) : Json();
}

Result<Json> prefetch_save_sources(const DataDirFn& data_dir, const Json& sources) {
  auto dir = data_dir();
  if (!dir) return err("app_data_dir: " + dir.error());
  if (Status s = make_private_dirs(*dir); !s) return err(s.error());
  if (Status s = write_file_atomically(*dir / "prefetch_sources.json", to_json_text(sources)); !s)
    return err(s.error());
  write_prefetch_last_open(*dir, std::chrono::system_clock::now());
  return Json();
}

}  // namespace rh::store
