// An open document as the editor holds it: its text, its version, and the conversions between
// protocol positions (line and character, in UTF-8 bytes or UTF-16 units) and byte offsets.
#ifndef FNRENUM_LSP_DOCUMENT_H
#define FNRENUM_LSP_DOCUMENT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "line_index.h"

namespace fnrenum::lsp {

enum class encoding { utf8, utf16 };

struct text_position {
  std::uint64_t line;
  std::uint64_t character;
};

struct text_range {
  text_position start;
  text_position end;
};

// The bytes [from, to) of a document's text.
struct byte_span {
  std::uint64_t from;
  std::uint64_t to;
};

// The bytes [from, to) of a document's text replaced by `text`.
struct byte_edit {
  std::uint64_t from;
  std::uint64_t to;
  std::string text;
};

// The text with the edits made, which are in document order and do not overlap.
std::string applied(const std::string& text, const std::vector<byte_edit>& edits);

// One entry of a didChange: the range it replaces, or the whole text when it has none.
struct text_change {
  bool whole;
  text_range range;
  std::string text;
};

// Why a position or a change was refused.
enum class position_error {
  none,
  inside_character,  // between the bytes of a UTF-8 character, or inside a surrogate pair
  reversed,          // a range whose end comes before its start
};

struct offset_result {
  std::uint64_t offset;
  position_error error;
  bool clamped;  // past the end of its line, or past the last line
};

struct change_result {
  position_error error;
  std::size_t failed;  // the change refused, when error is set
  bool clamped;        // some position was taken as the end of its line or of the text
};

class document {
 public:
  document(std::string text, std::int64_t version);

  const std::string& text() const { return text_; }
  std::int64_t version() const { return version_; }
  void set_version(std::int64_t v) { version_ = v; }
  std::uint64_t lines() const { return index_.lines(); }

  // The offset of a position: a character past its line's end means that end, a line past the
  // last means the end of the text.
  offset_result offset_of(text_position p, encoding enc) const;

  // Applies the changes in order, each to the text the one before it left. When one is refused
  // the text is left as it was before the first.
  change_result apply(std::vector<text_change>& changes, encoding enc);

  // The offset of the first byte of `line`, below lines(), and of its line end (or the text's
  // end).
  std::uint64_t line_start(std::uint64_t line) const { return index_.line_start(text_, line); }
  std::uint64_t line_end(std::uint64_t start) const;
  // The line that holds `offset`, at most the text's size.
  line_at line_of(std::uint64_t offset) const { return index_.line_of(text_, offset); }

 private:
  struct gathered;
  // The edits that put back what edits made in one pass took out, in document order: each over
  // what its edit put in, with what it took out.
  using undo_step = std::vector<byte_edit>;
  // Makes edits of the text as it stands, in document order, in one pass (or, for one, in
  // place), and records how to undo them.
  void make(std::vector<byte_edit>& edits, std::vector<undo_step>& done);
  void undo(std::vector<undo_step>& done);
  // One change of a didChange gathered, or made with what was gathered before it.
  position_error gather(text_change& c, encoding enc, gathered& g);
  struct located;
  located locate(text_range at, encoding enc, const gathered& g) const;
  void add(text_change& c, const located& at, gathered& g);
  // Makes what is gathered.
  void flush(gathered& g);

  void replace(std::uint64_t from, std::uint64_t to, std::string& with);
  // The start of `line`, below lines(), found from the last position found where it is near.
  std::uint64_t near_line_start(std::uint64_t line) const;
  // The offset of `character` on a line whose bytes [at, end) follow `count` characters, in
  // bytes or in UTF-16 units; `count` becomes the characters before the offset.
  offset_result count_bytes(std::uint64_t at, std::uint64_t end, std::uint64_t character,
                            std::uint64_t& count) const;
  offset_result count_units(std::uint64_t at, std::uint64_t end, std::uint64_t character,
                            std::uint64_t& count) const;

  std::string text_;
  std::int64_t version_;
  line_index index_;
  // The last position found: a writer's edits come one after another on one line, and on a
  // long line each is counted on from the one before, not from the line's start.
  struct found_position {
    std::uint64_t line = UINT64_MAX;
    std::uint64_t start;
    std::uint64_t offset;
    std::uint64_t character;
    encoding enc;
  };
  mutable found_position last_;
};

// The character count, in `enc`, of the bytes [p, end) of one line of valid UTF-8.
std::uint64_t characters(const char* p, const char* end, encoding enc);

// Turns byte columns on the lines of a document into protocol positions, for columns asked for
// in document order: each line's start is found once, and a column on the same line is
// counted on from the last.
class position_cursor {
 public:
  position_cursor(const document& doc, encoding enc)
      : doc_(doc), enc_(enc), ends_(doc.text().data() + doc.text().size()) {}

  // The position of byte `column` (from 0) of `line` (from 0), which the document holds.
  text_position at(std::uint64_t line, std::uint64_t column);
  // The offset of the first byte of `line`.
  std::uint64_t line_start(std::uint64_t line);
  // The position of the byte at `offset`, which is at most the text's size.
  text_position at_offset(std::uint64_t offset);

 private:
  const document& doc_;
  encoding enc_;
  std::uint64_t line_ = UINT64_MAX;
  std::uint64_t start_ = 0;
  std::uint64_t column_ = 0;     // in bytes, of the last position
  std::uint64_t character_ = 0;  // of the last position
  // The walk over line ends from line to line, made again when a walk starts before where it
  // stopped: walked on, it reads each byte once, whatever the line ends.
  line_end_finder ends_;
  std::uint64_t walked_ = 0;
};

}  // namespace fnrenum::lsp

#endif
