// Key-value keys: a key is either refused or names a file directly inside the "kv" folder.
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "store/kv_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view key = rh::fuzz::as_text(data, size);
  static const rh::store::DataDirFn dir = [] {
    return rh::Result<std::filesystem::path>(std::filesystem::path("/data"));
  };
  auto path = rh::store::kv_path_for_key(dir, key);
  if (path.ok() != rh::store::is_valid_kv_key(key)) std::abort();
  if (path.ok()) {
    if (path->parent_path() != "/data/kv" || path->filename() == ".." || path->filename() == ".")
      std::abort();
  } else if (path.error().size() > 100) {
    std::abort();  // errors quote only the start of a key
  }
  return 0;
}
