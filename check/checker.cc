#include "checker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "diff.h"
#include "file_source.h"
#include "files.h"
#include "judge.h"
#include "report.h"

namespace fnrenum::check {

namespace {

// The reports are handed on in pieces of about this size.
constexpr std::size_t piece = 1 << 16;

// Where a file that cannot be read twice is copied, as fnrenum copies it.
const char* tmpdir() {
  const char* t = std::getenv("TMPDIR");
  return t != nullptr && *t != '\0' ? t : "/tmp";
}

// Whether a file holds a NUL byte in its first 8 KiB, as binary files do.
bool starts_binary(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[8192];
  ssize_t n = ::pread(fd, buf, sizeof buf, 0);
  ::close(fd);
  return n > 0 && looks_binary(std::string_view(buf, static_cast<std::size_t>(n)));
}

class run {
 public:
  run(const options& o, const outputs& to) : o_(o), to_(to), reporter_(o.format) {}

  void path(const std::string& p) {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return file(p, false);
    std::vector<std::string> errors;
    for (const std::string& f : walk(p, o_.walk, errors)) file(f, true);
    for (const std::string& e : errors) failed(e);
  }

  int finish() {
    reporter_.finish(out_);
    flush(true);
    to_.err(reporter_.summary() + "\n");
    return status_;
  }

 private:
  void file(const std::string& p, bool walked) {
    // Judged as fnrenum reads a file, in blocks, twice: the whole text is read only to be
    // put in order.
    file_source in;
    verdict v;
    std::optional<std::string> why;
    if (source_error e = in.open(p.c_str(), tmpdir())) {
      why = p + ": " + std::strerror(e.err);
    } else {
      outcome o = judge(in, engine_, &v);
      if (o.what == outcome::changed) why = p + ": the file changed while it was read";
      if (o.what == outcome::no_memory) why = p + ": there was not memory enough to read it";
      if (o.what != outcome::ok && !why) why = p + ": " + std::strerror(o.err);
    }
    if (why) return unreadable(p, *why);
    // A Markdown file with no marker line is judged again by Markdown's rules, on its whole
    // text, which putting it in order then takes as it is.
    std::optional<file_text> whole;
    if (!v.marker && markdown_name(p)) {
      whole.emplace();
      if (std::optional<std::string> failure = read_judged(p, in.info(), &*whole)) {
        return unreadable(p, *failure);
      }
      judge_markdown(whole->text, &v);
    }
    if (walked && (!v.footnoted() || starts_binary(p))) return;
    file_report r;
    r.path = p;
    r.v = &v;
    if (!v.in_order()) {
      status_ = std::max(status_, 1);
      if (v.renumbers() && (o_.fix || o_.diff)) {
        put_in_order(p, in.info(), v, whole ? &*whole : nullptr, r);
      }
    }
    reporter_.file(r, out_);
    if (!diff_.empty()) out_ += diff_;
    diff_.clear();
    flush(false);
  }

  void unreadable(const std::string& p, const std::string& why) {
    failed(why);
    file_report r;
    r.path = p;
    r.error = why;
    reporter_.file(r, out_);
  }

  // The whole text of a file just judged; refused when the file changed since.
  std::optional<std::string> read_judged(const std::string& p, const struct stat& judged,
                                         file_text* f) {
    std::optional<std::string> why = read_file(p, f);
    if (!why && !same_file(judged, f->status)) why = p + ": the file changed while it was read";
    return why;
  }

  // Puts the file in order, from its whole text when that was read to judge it.
  void put_in_order(const std::string& p, const struct stat& judged, const verdict& v,
                    const file_text* whole, file_report& r) {
    file_text read;
    if (whole == nullptr) {
      if (std::optional<std::string> why = read_judged(p, judged, &read)) {
        failed(*why);
        r.not_fixed = *why;
        return;
      }
      whole = &read;
    }
    const file_text& f = *whole;
    renumbering done =
        v.markdown ? put_markdown_in_order(f.text) : check::put_in_order(f.text, v, analyser_);
    if (done.refused) {
      r.not_fixed = done.refused;
      return;
    }
    if (o_.diff) diff_ = unified_diff(p, f.text, done.text);
    if (!o_.fix) return;
    if (std::optional<std::string> refused = replace_file(p, f.status, done.text)) {
      failed(*refused);
      r.not_fixed = *refused;
      return;
    }
    r.fixed = true;
  }

  void failed(const std::string& why) {
    to_.err("fnrenum-check: " + why + "\n");
    status_ = 2;
  }

  void flush(bool all) {
    if (out_.empty() || (!all && out_.size() < piece)) return;
    to_.out(out_);
    out_.clear();
  }

  const options& o_;
  const outputs& to_;
  reporter reporter_;
  engine engine_;
  lsp::analyser analyser_;
  std::string out_, diff_;
  int status_ = 0;
};

bool ends_with(const std::string& s, const char* end) {
  std::size_t n = std::char_traits<char>::length(end);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != end[i]) return false;
  }
  return true;
}

}  // namespace

bool markdown_name(const std::string& path) {
  return ends_with(path, ".md") || ends_with(path, ".markdown");
}

int check_paths(const options& o, const outputs& to) {
  run r(o, to);
  for (const std::string& p : o.paths) r.path(p);
  return r.finish();
}

}  // namespace fnrenum::check
