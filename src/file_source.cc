/*
 * Lets an input be read twice, even one that cannot seek. For anything but a regular file, open()
 * makes a temporary file, read() copies the bytes into it as they pass, and rewind() switches
 * reading over to it. The first pass must therefore reach the end of input before rewind(), or the
 * copy is short. Regular files are reread in place, and changed() compares their state with that
 * at open().
 */
#include "file_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace fnrenum {

namespace {

int write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

// Opens an unnamed file in dir, gone as soon as it is closed, into *fd. Returns 0 or an errno
// value.
int make_temporary(const char* dir, int* fd) {
#ifdef O_TMPFILE
  *fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (*fd >= 0) return 0;
  // The file system or kernel may lack O_TMPFILE; fall back to a name unlinked at once.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
#endif
  // mkostemp() writes the chosen name over the X's, and unlink() needs that result.
  std::string name = std::string(dir) + "/fnrenum.XXXXXX";
  *fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (*fd < 0) return errno;
  ::unlink(name.c_str());
  return 0;
}

}  // namespace

file_source::~file_source() {
  if (fd_ >= 0) ::close(fd_);
  if (copy_fd_ >= 0) ::close(copy_fd_);
}

source_error file_source::open(const char* path, const char* tmpdir) {
  // O_NOCTTY keeps a terminal opened as input from becoming the controlling terminal.
  do {
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) return {errno};
  if (::fstat(fd_, &info_) != 0) return {errno};
  if (S_ISDIR(info_.st_mode)) return {EISDIR};  // before any temporary copy is made for it
  if (S_ISREG(info_.st_mode)) {
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return {};
  }
  if (int err = make_temporary(tmpdir, &copy_fd_)) return {err, true};
  return {};
}

source_error file_source::read(char* buf, std::size_t n, std::size_t* got) {
  *got = 0;
  int fd = from_copy_ ? copy_fd_ : fd_;
  ssize_t r;
  do {
    r = ::read(fd, buf, n);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return {errno, from_copy_};
  // The copy is written before *got is set, so when it fails the caller sees no bytes read.
  if (r > 0 && copy_fd_ >= 0 && !from_copy_) {
    if (int err = write_all(copy_fd_, buf, static_cast<std::size_t>(r))) return {err, true};
  }
  *got = static_cast<std::size_t>(r);
  return {};
}

source_error file_source::rewind() {
  if (copy_fd_ >= 0) from_copy_ = true;
  int fd = from_copy_ ? copy_fd_ : fd_;
  if (::lseek(fd, 0, SEEK_SET) < 0) return {errno, from_copy_};
  return {};
}

bool file_source::changed() const {
  // The second read comes from the copy, which later changes to the input do not reach.
  if (copy_fd_ >= 0) return false;
  struct stat now;
  if (::fstat(fd_, &now) != 0) return true;
  // The ctime also catches a rewrite of equal size whose mtime was set back.
  return now.st_size != info_.st_size || now.st_mtim.tv_sec != info_.st_mtim.tv_sec ||
         now.st_mtim.tv_nsec != info_.st_mtim.tv_nsec ||
         now.st_ctim.tv_sec != info_.st_ctim.tv_sec || now.st_ctim.tv_nsec != info_.st_ctim.tv_nsec;
}

}  // namespace fnrenum
