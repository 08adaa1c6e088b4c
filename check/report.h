// What fnrenum-check says of each file, in one of three forms: the compilers' (as fnrenum writes
// its warnings, with one "error" line for the renumbering), JSON Lines, or the workflow commands
// GitHub Actions reads; and the summary.
#ifndef FNRENUM_CHECK_REPORT_H
#define FNRENUM_CHECK_REPORT_H

#include <cstdint>
#include <optional>
#include <string>

#include "judge.h"

namespace fnrenum::check {

enum class form { gcc, json, github };

// What became of one file.
struct file_report {
  std::string path;
  const verdict* v = nullptr;            // none when it could not be read
  bool fixed = false;                    // renumbered in place
  std::optional<std::string> not_fixed;  // why --fix left it as it was
  std::optional<std::string> error;      // why it could not be read or written
};

class reporter {
 public:
  explicit reporter(form f) : form_(f) {}

  // The lines of one file, appended to `out` (standard output's text). A file in order says
  // nothing but in JSON.
  void file(const file_report& r, std::string& out);
  // After the last file: GitHub's count of the annotations it would not show, appended to out.
  void finish(std::string& out);
  // The summary line for standard error: "12 files checked: 10 in order, 1 would be
  // renumbered, 1 with 3 warnings".
  std::string summary() const;

 private:
  void gcc(const file_report& r, std::string& out);
  void json(const file_report& r, std::string& out);
  void github(const file_report& r, std::string& out);
  void annotation(const char* level, const std::string& path, std::uint64_t line,
                  std::uint64_t column, const std::string& message, std::string& out);

  form form_;
  std::uint64_t checked_ = 0, in_order_ = 0, renumbered_ = 0, fixed_ = 0, warned_ = 0,
                warnings_ = 0, failed_ = 0;
  std::uint64_t errors_shown_ = 0, warnings_shown_ = 0, errors_left_ = 0, warnings_left_ = 0;
};

// The line that says how many references renumbering changes, in the compilers' form's words:
// "3 references would be renumbered", by its lines for a file with carriage returns.
std::string renumbering_words(const verdict& v, bool fixed);

// Data and property values escaped for GitHub's workflow commands.
std::string github_data(const std::string& s);
std::string github_property(const std::string& s);

}  // namespace fnrenum::check

#endif
