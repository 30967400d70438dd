/*
 * Turns POSIX file calls into results whose errors carry the system's text. An atomic write goes
 * through a temporary sibling: its bytes are synced first, then a rename puts it in the target's
 * place. Folders and files created here are open to their owner only.
 */
#include "store/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace rh::store {

std::string os_error_text(int errnum) {
  char buf[256];
  // GNU strerror_r returns the text, which may or may not live in buf.
  const char* text = strerror_r(errnum, buf, sizeof buf);
  return text ? text : "unknown error";
}

Status make_private_dirs(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> missing;
  // Climbs to the nearest existing folder, collecting what is missing: when only a exists, a/b/c
  // yields a/b/c and a/b, which are then created in reverse.
  for (std::filesystem::path p = dir; !p.empty(); p = p.parent_path()) {
    struct stat st;
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return err(os_error_text(ENOTDIR));
      break;
    }
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  // EEXIST is accepted because another process may create the folder in between.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return err(os_error_text(errno));
  return {};
}

// Swaps the last extension, so data/app.json gives data/app.tmp; staying in the same folder lets
// the rename work within one file system.
std::filesystem::path temp_path_for(const std::filesystem::path& target) {
  std::filesystem::path tmp = target;
  tmp.replace_extension("tmp");
  return tmp;
}

Status write_file_synced(const std::filesystem::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return err(os_error_text(errno));
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, since close may overwrite errno.
      int e = errno;
      ::close(fd);
      return err(os_error_text(e));
    }
    // write may take fewer bytes than asked; the loop sends the rest.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    return err(os_error_text(e));
  }
  if (::close(fd) != 0) return err(os_error_text(errno));
  return {};
}

Status rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return err(os_error_text(errno));
  return {};
}

Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  std::filesystem::path tmp = temp_path_for(target);
  if (Status s = write_file_synced(tmp, bytes); !s) return s;
  return rename_over(tmp, target);
}

// On success *errnum is 0. A non-null opened is filled from the descriptor, so it describes the
// file actually read even if the path is replaced meanwhile.
Result<std::string> read_whole_file(const std::filesystem::path& path, int* errnum,
                                    struct stat* opened) {
  *errnum = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *errnum = errno;
    return err(os_error_text(errno));
  }
  if (opened && ::fstat(fd, opened) != 0) {
    *errnum = errno;
    ::close(fd);
    return err(os_error_text(*errnum));
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      *errnum = errno;
      ::close(fd);
      return err(os_error_text(*errnum));
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace rh::store
