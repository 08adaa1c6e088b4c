/*
 * Turns each file's verdict into text in the chosen form and keeps the counts for the whole run.
 * reporter::file first updates the counts, then hands the report to the writer for its form, which
 * appends to the caller's string. finish and summary read what those calls left in the reporter,
 * so they belong after the last file.
 */
#include "report.h"

#include "json_writer.h"

namespace fnrenum::check {

namespace {

// GitHub shows at most this many annotations of each level in a step.
constexpr std::uint64_t shown_per_level = 10;

}  // namespace

// The verb agrees with the count only in the past form: one label fixed gives "was", two give
// "were", and "would be" serves both.
std::string renumbering_words(const verdict& v, bool fixed) {
  // Markdown's labels are renumbered, in references and definitions alike.
  std::string words = (v.markdown ? counted(v.renumbered, "label", "labels")
                                  : counted(v.renumbered, "reference", "references")) +
                      (fixed ? (v.renumbered == 1 ? " was" : " were") : " would be") +
                      " renumbered";
  if (v.by_lines && !v.markdown) words += " (read by its lines: it has CRLF or CR line ends)";
  return words;
}

// The percent sign is escaped too, or a literal "%0A" in a message would be read back as a line
// end. One pass keeps the escapes themselves intact: "5%" and a line feed become "5%25%0A".
std::string github_data(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '%') {
      out += "%25";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  return out;
}

// Colons and commas would end a property early. They are replaced after github_data has run,
// because the other order would turn "%3A" into "%253A".
std::string github_property(const std::string& s) {
  std::string out;
  for (char c : github_data(s)) {
    if (c == ':') {
      out += "%3A";
    } else if (c == ',') {
      out += "%2C";
    } else {
      out += c;
    }
  }
  return out;
}

// A report without an error must have its verdict set. A failed file is not counted as checked,
// while one that both renumbers and warns is counted under both, so the parts of the summary can
// add up to more than the files checked.
void reporter::file(const file_report& r, std::string& out) {
  if (r.error) {
    ++failed_;
  } else {
    ++checked_;
    const verdict& v = *r.v;
    if (v.in_order()) ++in_order_;
    // A fixed file is counted only if its verdict still says it renumbers, so r.v has to be the
    // verdict from before the fix.
    if (v.renumbers()) ++(r.fixed ? fixed_ : renumbered_);
    if (v.warning_count() > 0) {
      ++warned_;
      warnings_ += v.warning_count();
    }
  }
  switch (form_) {
    case form::gcc:
      return gcc(r, out);
    case form::json:
      return json(r, out);
    case form::github:
      return github(r, out);
  }
}

void reporter::gcc(const file_report& r, std::string& out) {
  if (r.error) return;  // said on standard error
  const verdict& v = *r.v;
  std::vector<said> shown = v.shown_warnings();
  for (const said& w : shown) {
    out += r.path + ":" + std::to_string(w.line) + ":" + std::to_string(w.column) +
           ": warning: " + w.message + "\n";
  }
  // Compared before subtracting, as both are unsigned.
  if (v.warning_count() > shown.size()) {
    out += "fnrenum: " + r.path + ": warning: " + std::to_string(v.warning_count() - shown.size()) +
           " more warnings not shown\n";
  }
  if (v.renumbers()) {
    out += r.path + ":1:1: error: " + renumbering_words(v, r.fixed) + "\n";
  }
  if (r.not_fixed) out += r.path + ":1:1: note: not renumbered: " + *r.not_fixed + "\n";
}

void reporter::json(const file_report& r, std::string& out) {
  lsp::json_writer w;
  w.begin_object();
  w.member("path", r.path);
  if (r.error) {
    w.member("error", *r.error);
  } else {
    const verdict& v = *r.v;
    w.member("rules", v.markdown ? "markdown" : "plain");
    w.member("in_order", v.in_order());
    // Follows renumbers(), so a count found in a text with neither marker nor Markdown is given as
    // 0.
    w.member("renumbered", v.renumbers() ? v.renumbered : std::uint64_t{0});
    w.member("by_lines", v.by_lines);
    w.member("fixed", r.fixed);
    if (r.not_fixed) w.member("not_fixed", *r.not_fixed);
    w.key("warnings");
    w.begin_array();
    std::vector<said> shown = v.shown_warnings();
    for (const said& x : shown) {
      w.begin_object();
      w.member("line", x.line);
      w.member("column", x.column);
      w.member("code", x.code);
      w.member("message", x.message);
      w.end_object();
    }
    w.end_array();
    w.member("warnings_not_shown", v.warning_count() - shown.size());
  }
  w.end_object();
  out += w.take();
  out += '\n';
}

// The limits run across all files of the reporter, separately for errors and for other levels. Of
// 12 warnings, 10 are written and 2 only add to warnings_left_ for finish.
void reporter::annotation(const char* level, const std::string& path, std::uint64_t line,
                          std::uint64_t column, const std::string& message, std::string& out) {
  bool error = level[0] == 'e';
  std::uint64_t& shown = error ? errors_shown_ : warnings_shown_;
  if (shown == shown_per_level) {
    ++(error ? errors_left_ : warnings_left_);
    return;
  }
  ++shown;
  out += std::string("::") + level + " file=" + github_property(path) +
         ",line=" + std::to_string(line) + ",col=" + std::to_string(column) +
         "::" + github_data(message) + "\n";
}

// A file gives at most one error annotation, which is why finish can call the errors left over
// files. The reason for not renumbering joins that same annotation rather than using up another.
void reporter::github(const file_report& r, std::string& out) {
  if (r.error) {
    annotation("error", r.path, 1, 1, *r.error, out);
    return;
  }
  const verdict& v = *r.v;
  if (v.renumbers()) {
    std::string words = renumbering_words(v, r.fixed);
    if (r.not_fixed) words += "; not renumbered: " + *r.not_fixed;
    annotation("error", r.path, 1, 1, words, out);
  }
  for (const said& x : v.shown_warnings()) {
    annotation("warning", r.path, x.line, x.column, x.message, out);
  }
}

// These notices bypass annotation, so they are written even when both limits are reached.
void reporter::finish(std::string& out) {
  if (form_ != form::github) return;
  if (errors_left_ > 0) {
    out += "::notice::" + std::to_string(errors_left_) +
           " more files with errors: GitHub shows 10 errors a step; the log has them all\n";
  }
  if (warnings_left_ > 0) {
    out += "::notice::" + counted(warnings_left_, "more warning", "more warnings") +
           ": GitHub shows 10 warnings a step; the log has them all\n";
  }
}

// Counts of zero are left out after the first two. One file in order, one to renumber with 2
// warnings and one unreadable give "2 files checked: 1 in order, 1 would be renumbered, 1 with 2
// warnings, 1 could not be read or written".
std::string reporter::summary() const {
  std::string s =
      counted(checked_, "file", "files") + " checked: " + std::to_string(in_order_) + " in order";
  if (renumbered_ > 0) s += ", " + std::to_string(renumbered_) + " would be renumbered";
  if (fixed_ > 0) s += ", " + std::to_string(fixed_) + " renumbered";
  if (warned_ > 0) {
    s += ", " + std::to_string(warned_) + " with " + counted(warnings_, "warning", "warnings");
  }
  if (failed_ > 0) s += ", " + std::to_string(failed_) + " could not be read or written";
  return s;
}

}  // namespace fnrenum::check
