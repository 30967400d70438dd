// File helpers of the store: private folders and atomic replacement.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace rh::store {

// The system's text for an errno value ("No such file or directory").
std::string os_error_text(int errnum);

// Creates `dir` and every missing parent. Folders this creates are private (0700): the
// store holds the sign-in session.
Status make_private_dirs(const std::filesystem::path& dir);

// Writes all bytes to the target's temporary path (same name, extension "tmp"; created 0600
// or truncated), flushes it to disk, then renames it over the target, so a reader or a crash
// sees the old content or the new, never a mixture. Fails with the system's error text.
Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// The two steps of the above: write (create 0600 or truncate) and flush; rename.
Status write_file_synced(const std::filesystem::path& path, std::string_view bytes);
Status rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

// The temporary path used for `target`.
std::filesystem::path temp_path_for(const std::filesystem::path& target);

// Reads a whole file. On failure `errnum` holds the errno value (ENOENT: no file). With
// `opened`, that receives the stat of the file as it was opened.
Result<std::string> read_whole_file(const std::filesystem::path& path, int* errnum,
                                    struct stat* opened = nullptr);

}  // namespace rh::store
