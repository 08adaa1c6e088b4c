// What fnrenum finds wrong with a file's footnotes, kept in bounded memory: the first few
// warnings in line order, and a count of the rest.
#ifndef FNRENUM_WARNINGS_H
#define FNRENUM_WARNINGS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fnrenum {

struct warning {
  // In the order they are listed when they share a line.
  enum kind : std::uint8_t {
    defined_again,
    never_referenced,
    names_no_footnote,
    marker_lookalike,
    no_definition_line,
  };
  std::uint64_t line;
  std::uint64_t column;  // in bytes from 1: the reference's opening bracket, else 1
  kind what;
  std::uint32_t number;  // the footnote number N
  std::uint64_t detail;  // defined_again: the first definition's line; marker_lookalike: 1 when
                         // the line ends with a carriage return
  std::uint64_t order;   // arrival, to keep warnings of one kind on one line in column order
};

class warning_list {
 public:
  static constexpr std::size_t default_limit = 100;

  // Keeps at most `limit` warnings, reserved at once so that adding never allocates.
  explicit warning_list(std::size_t limit = default_limit) : limit_(limit == 0 ? 1 : limit) {
    kept_.reserve(limit_);
  }

  void clear();
  // Takes a warning; only the first `limit` by line are kept, whatever order they come in.
  void add(std::uint64_t line, warning::kind what, std::uint32_t number, std::uint64_t detail = 0,
           std::uint64_t column = 1);
  // The kept warnings in line order.
  std::vector<warning> shown() const;
  // How many were added in all.
  std::uint64_t total() const { return total_; }

 private:
  std::size_t limit_;
  std::vector<warning> kept_;  // a max-heap by position, so the last one is dropped first
  std::uint64_t total_ = 0;
};

// The text of a warning, without the "PATH:LINE:COLUMN: warning: " before it; and that of one
// of kind `what` about footnote `number`, with its `detail`, for a text about a warning that no
// file raised.
std::string message(const warning& w);
std::string message(warning::kind what, std::uint32_t number, std::uint64_t detail = 0);

// A count and its noun: "1 reference", "3 references".
std::string counted(std::uint64_t n, const char* one, const char* many);

// The warning's kind as a name for tools (diagnostics' codes, JSON reports): "defined-again",
// "never-referenced", "names-no-footnote", "marker-lookalike", "no-definition-line".
const char* warning_code(warning::kind what);

// The lines that report the warnings of the file at path, each ending with a line feed: the
// shown ones in line order, in the compilers' form "PATH:LINE:COLUMN: warning: MESSAGE" that
// editors jump to, then "fnrenum: PATH: warning: N more warnings not shown".
std::string report(const char* path, const warning_list& list);

}  // namespace fnrenum

#endif
