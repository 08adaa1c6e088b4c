/*
 * Lists a folder's files, reads a file whole and swaps in a new text for it, with an empty
 * optional as the sign of success. The status that reading stores is the one replacing expects
 * back: the same comparison that shows a file held still during the read is made again just before
 * the rename. Walking keeps paths as the caller spelled them and uses canonical ones only to judge
 * where links lead.
 */
#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace fnrenum::check {

namespace {

std::string failed(const std::string& what, int err) {
  return what + ": " + std::strerror(err);
}

bool same_times(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Writes all of the text to fd.
int write_all(int fd, std::string_view text) {
  // A write may take only part of the text, so what was taken is dropped from the front and the
  // rest tried again.
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// The canonical path, or nothing.
std::optional<std::string> real_path(const std::string& path) {
  char* p = ::realpath(path.c_str(), nullptr);
  if (p == nullptr) return std::nullopt;
  std::string s(p);
  std::free(p);
  return s;
}

bool inside(const std::string& path, const std::string& folder) {
  // The character after the prefix must be a slash, or "/a/bc" would count as inside "/a/b". The
  // root folder already ends in one. A folder is not inside itself.
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (folder == "/" || path[folder.size()] == '/');
}

void walk_into(const std::string& folder, const std::string& below, const std::string& root,
               const selection& s, std::vector<std::string>& files,
               std::vector<std::string>& errors) {
  std::string here = below.empty() ? folder : folder + "/" + below;
  DIR* dir = ::opendir(here.c_str());
  if (dir == nullptr) {
    errors.push_back(failed(here, errno));
    return;
  }
  // The names are gathered and the folder closed before any descent, so deep trees do not hold a
  // descriptor per level. Sorting is needed because readdir promises no order.
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string rel = below.empty() ? name : below + "/" + name;
    std::string path = folder + "/" + rel;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;  // gone meanwhile
    if (S_ISDIR(st.st_mode)) {
      if (name != ".git") walk_into(folder, rel, root, s, files, errors);
      continue;
    }
    // A new file that a --fix stopped by a crash left beside its original.
    if (::fnmatch(".*.fnrenum-??????", name.c_str(), FNM_PERIOD) == 0) continue;
    if (S_ISLNK(st.st_mode)) {
      // Followed only to a regular file inside the folder: never out of it, never into a
      // folder, where a link could lead round in a circle.
      std::optional<std::string> target = real_path(path);
      // stat overwrites the link's own status with its target's, so the regular file test below
      // judges the target, while the patterns still see the link's name.
      if (!target || !inside(*target, root) || ::stat(path.c_str(), &st) != 0) continue;
    }
    if (S_ISREG(st.st_mode) && s.takes(rel)) files.push_back(path);
  }
}

}  // namespace

bool same_file(const struct stat& was, const struct stat& now) {
  // Device and inode catch another file renamed into place; the change time catches an edit whose
  // modification time was set back.
  return was.st_dev == now.st_dev && was.st_ino == now.st_ino && was.st_size == now.st_size &&
         same_times(was.st_mtim, now.st_mtim) && same_times(was.st_ctim, now.st_ctim);
}

std::optional<std::string> read_file(const std::string& path, file_text* out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failed(path, errno);
  struct stat before;
  if (::fstat(fd, &before) != 0) {
    // Saved first, since close may set errno itself.
    int err = errno;
    ::close(fd);
    return failed(path, err);
  }
  if (!S_ISREG(before.st_mode)) {
    ::close(fd);
    return path + ": not a regular file";
  }
  // From here on a failure leaves a partial text in `out` and its status unset.
  out->text.clear();
  out->text.reserve(static_cast<std::size_t>(before.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return failed(path, err);
    }
    if (n == 0) break;
    out->text.append(buf, static_cast<std::size_t>(n));
  }
  struct stat after;
  int status = ::fstat(fd, &after);
  ::close(fd);
  if (status != 0 || !same_file(before, after) ||
      out->text.size() != static_cast<std::size_t>(before.st_size)) {
    return path + ": the file changed while it was read";
  }
  out->status = before;
  return std::nullopt;
}

bool looks_binary(std::string_view text) {
  return std::memchr(text.data(), '\0', std::min<std::size_t>(text.size(), 8192)) != nullptr;
}

bool selection::takes(const std::string& below) const {
  // Without a slash rfind gives npos, and adding 1 wraps to 0: the whole path is the name.
  std::string name = below.substr(below.rfind('/') + 1);
  auto matches = [&](const std::string& pattern) {
    bool by_path = pattern.find('/') != std::string::npos;
    return ::fnmatch(pattern.c_str(), by_path ? below.c_str() : name.c_str(), 0) == 0;
  };
  if (!include.empty() && std::none_of(include.begin(), include.end(), matches)) return false;
  return std::none_of(exclude.begin(), exclude.end(), matches);
}

std::vector<std::string> walk(const std::string& folder, const selection& s,
                              std::vector<std::string>& errors) {
  std::vector<std::string> files;
  std::optional<std::string> root = real_path(folder);
  if (!root) {
    errors.push_back(failed(folder, errno));
    return files;
  }
  // "docs/" gives "docs/a", not "docs//a".
  std::string top =
      folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
  walk_into(top, "", *root, s, files, errors);
  return files;
}

std::optional<std::string> replace_file(const std::string& path, const struct stat& read,
                                        std::string_view text) {
  if (read.st_nlink > 1) {
    return path + ": it has " + std::to_string(read.st_nlink) +
           " hard links, which replacing it would part; left as it is";
  }
  std::optional<std::string> target = real_path(path);
  if (!target) return failed(path, errno);
  // The folder keeps its final slash: "/d/a.txt" gives "/d/" and "a.txt". The new file must be in
  // this folder because rename cannot cross file systems, and its name must fit the pattern the
  // walk skips.
  std::string folder = target->substr(0, target->rfind('/') + 1);
  std::string name = target->substr(folder.size());
  std::string temp = folder + "." + name + ".fnrenum-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return failed(path + ": cannot make a new file beside it", errno);
  // For failures while fd is open. The reason is built before the call, so the close and unlink
  // here cannot disturb its errno.
  auto give_up = [&](const std::string& why) {
    ::close(fd);
    ::unlink(temp.c_str());
    return std::optional<std::string>(path + ": " + why + "; left as it is");
  };
  struct stat made;
  if (::fstat(fd, &made) != 0) return give_up(std::strerror(errno));
  if ((made.st_uid != read.st_uid || made.st_gid != read.st_gid) &&
      ::fchown(fd, read.st_uid, read.st_gid) != 0) {
    return give_up(std::string("its owner or group cannot be kept: ") + std::strerror(errno));
  }
  // Set after the owner, since changing the owner can clear the set-user-ID and set-group-ID bits.
  if (::fchmod(fd, read.st_mode & 07777) != 0) return give_up(std::strerror(errno));
  if (int err = write_all(fd, text)) return give_up(std::strerror(err));
  // The contents must reach the disk before the rename, or a crash could leave the name on an
  // incomplete file.
  if (::fsync(fd) != 0) return give_up(std::strerror(errno));
  struct stat now;
  // Compared after the slow writing and flushing, so that an edit made during them is noticed and
  // kept.
  if (::stat(target->c_str(), &now) != 0 || !same_file(read, now)) {
    return give_up("the file changed after it was read");
  }
  if (::close(fd) != 0) {
    // give_up would close fd a second time, so from here the new file is removed directly.
    int err = errno;
    ::unlink(temp.c_str());
    return failed(path, err) + "; left as it is";
  }
  if (::rename(temp.c_str(), target->c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return failed(path, err) + "; left as it is";
  }
  // The rename itself is on disk once the folder is.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new text is already in place, so a folder that cannot be opened is not reported as a
  // failure.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

}  // namespace fnrenum::check
