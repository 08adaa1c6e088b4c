// Whether a manuscript's footnotes are in order, judged in memory: its warnings and how many of
// its references renumbering would change, as the text is read by its lines; and the text put
// in order, with its own line ends, where renumbering soundly can.
#ifndef FNRENUM_CHECK_JUDGE_H
#define FNRENUM_CHECK_JUDGE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis.h"
#include "engine.h"
#include "warnings.h"

namespace fnrenum::check {

// A warning as the reports give it: where, its code for tools, and its words.
struct said {
  std::uint64_t line;
  std::uint64_t column;  // in bytes, from 1
  std::string code;
  std::string message;
};

struct verdict {
  bool marker = false;     // it has a marker line
  bool markdown = false;   // read as Markdown: a file named *.md or *.markdown with no marker
  bool lookalike = false;  // it has none, but a line that only looks like one
  bool by_lines = false;   // it has carriage returns, which are taken as line ends
  warning_list warnings;
  std::uint64_t renumbered = 0;  // the references whose numbers renumbering would change

  bool footnotes = false;  // Markdown: it holds a footnote reference or definition
  // Markdown's warnings, which name labels: the first warning_list::default_limit in line order,
  // and how many there are.
  std::vector<said> markdown_warnings;
  std::uint64_t markdown_warning_count = 0;

  std::uint64_t warning_count() const {
    return markdown ? markdown_warning_count : warnings.total();
  }
  // The warnings shown, whichever rules found them.
  std::vector<said> shown_warnings() const;

  // What walking a folder takes: a file with a marker line, or one that only looks like it, or
  // Markdown with footnotes.
  bool footnoted() const { return marker || lookalike || footnotes; }
  // Whether renumbering changes the text.
  bool renumbers() const { return (marker || markdown) && renumbered > 0; }
  // A file with no marker line is in order whatever its brackets hold, unless a line looks
  // like the marker or it is Markdown; one with a marker line, or Markdown, when renumbering
  // changes nothing and it raises no warning.
  bool in_order() const { return warning_count() == 0 && !renumbers(); }
};

// Serves a source's bytes by their lines: each "\r\n" and lone "\r" as "\n", so that lines keep
// their numbers and every other byte its column.
class by_lines : public source {
 public:
  explicit by_lines(source& in) : in_(in) {}
  source_error read(char* buf, std::size_t n, std::size_t* got) override;
  source_error rewind() override;
  bool changed() const override { return in_.changed(); }
  // Whether a carriage return was read.
  bool saw_cr() const { return saw_cr_; }

 private:
  source& in_;
  bool after_cr_ = false;  // the last byte read was a carriage return
  bool saw_cr_ = false;
};

// Reads the text of `in` by its lines with engine `e`, which keeps its memory from file to
// file, as fnrenum reads a file: twice, in blocks. The outcome is the engine's.
outcome judge(source& in, engine& e, verdict* v);
outcome judge(std::string_view text, engine& e, verdict* v);

// The text put in order, with its own line ends; or why renumbering would not mend it: a number
// defined twice, or a reference that names no footnote coming to name one.
struct renumbering {
  std::string text;
  std::optional<std::string> refused;
};
renumbering put_in_order(std::string_view text, const verdict& v, lsp::analyser& a);

// A Markdown text's footnotes judged as GitHub renders them: how many labels renumbering
// writes otherwise, so that each label of digits reads the number its note shows, and its
// warnings: a reference whose label names no note, a note never cited, a label defined again.
void judge_markdown(std::string_view text, verdict* v);
// The Markdown text renumbered; or why not: a label of digits that names no note, and that
// renumbering would give to one.
renumbering put_markdown_in_order(std::string_view text);

}  // namespace fnrenum::check

#endif
