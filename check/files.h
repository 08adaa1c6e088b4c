// The files fnrenum-check reads, walks and replaces: POSIX I/O, each failure a message.
#ifndef FNRENUM_CHECK_FILES_H
#define FNRENUM_CHECK_FILES_H

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fnrenum::check {

// A file's bytes as one read saw them, with its status then.
struct file_text {
  std::string text;
  struct stat status {};
};

// Reads the regular file at `path` (through a symbolic link); why it could not, including a
// change while it was read.
std::optional<std::string> read_file(const std::string& path, file_text* out);

// Whether two statuses are of the same file, unchanged: its size and times.
bool same_file(const struct stat& was, const struct stat& now);

// Whether the text holds a NUL byte in its first 8 KiB, as binary files do.
bool looks_binary(std::string_view text);

// Which files a walk takes: a file is taken when its path below the folder, or its name for a
// pattern without "/", matches one of `include` (when there are any) and none of `exclude`.
struct selection {
  std::vector<std::string> include;
  std::vector<std::string> exclude;
  bool takes(const std::string& below) const;
};

// The regular files under `folder`, in name order, each as the folder's path joined with its
// path below it: ".git" folders and the new files of an interrupted --fix are skipped, and
// symbolic links followed only to files inside the folder. `errors` gets a message for each folder
// that could not be read.
std::vector<std::string> walk(const std::string& folder, const selection& s,
                              std::vector<std::string>& errors);

// Replaces the file at `path`, which `read` is the status of as it was read, with `text`: a new
// file in the same folder (the link's target's, for a symbolic link) with the same mode, owner
// and group is written, flushed to disk and renamed over it, so that a crash leaves the old text
// or the new. Refused for a file with other hard links, one whose owner or group cannot be kept,
// or one that changed since it was read; the old file stays as it was on any failure.
std::optional<std::string> replace_file(const std::string& path, const struct stat& read,
                                        std::string_view text);

}  // namespace fnrenum::check

#endif
