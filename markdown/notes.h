// The notes of a Markdown text: which definition each reference names, the number each note
// shows where it is rendered, and the labels that renumbering writes so that each label of
// digits reads that number.
#ifndef FNRENUM_MARKDOWN_NOTES_H
#define FNRENUM_MARKDOWN_NOTES_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "reading.h"

namespace fnrenum::markdown {

inline constexpr std::uint32_t no_note = UINT32_MAX;

struct note {
  std::uint32_t definition;  // its first definition, the one that is rendered
  std::uint32_t shown;       // the number it shows: by first reference, or 0 when never cited
  std::uint64_t number;      // the number a label of digits is renumbered to; 0 for a name
};

struct notes {
  std::vector<note> list;              // by first definition
  std::vector<std::uint32_t> cited;    // each reference's note, or no_note
  std::vector<std::uint32_t> defined;  // each definition's note
  std::uint32_t shown = 0;             // how many notes are rendered
  // The first reference that names no note and whose label is a number that renumbering
  // gives to a note, which would make that text a reference: renumbering is not safe then.
  std::uint32_t taken_literal = no_note;
  // The first reference that renumbering would write as the label of a link reference
  // definition ("[^1\n]: /url" is one labelled "^1"), which would make it a link.
  std::uint32_t taken_link = no_note;
  // The first reference that renumbering would rewrite in a title the renderer keeps from a
  // line it reads again as text (reading::kept_titles): the link's title would change.
  std::uint32_t in_kept_title = no_note;

  bool renumbering_safe() const {
    return taken_literal == no_note && taken_link == no_note && in_kept_title == no_note;
  }
};

// Whether a label is made of ASCII digits alone.
bool digits_label(std::string_view label);

void resolve(std::string_view text, const reading& r, notes* out);

// The first reference that names no note (its place in `cited` is no_note) and whose label is
// one of `numbers`, written as renumbering writes a number: once notes take those numbers, its
// text would be a note. no_note when there is none.
std::uint32_t taken_by(std::string_view text, const reading& r,
                       const std::vector<std::uint32_t>& cited,
                       const std::unordered_set<std::uint64_t>& numbers);

// The bytes [from, to) of the text, a label, replaced by `text`.
struct label_edit {
  std::uint64_t from;
  std::uint64_t to;
  std::string text;
};

// The edits that renumber the text, in document order: each label of digits, of a reference
// or of a definition, written as the number of its note where it differs.
std::vector<label_edit> renumbering(std::string_view text, const reading& r, const notes& n);
// The same edits one at a time, in document order, each handed to `take` and not kept: a
// label's bytes [from, to) and the number written there.
void each_renumbering(
    std::string_view text, const reading& r, const notes& n,
    const std::function<void(std::uint64_t from, std::uint64_t to, std::string_view number)>& take);
// How many labels renumbering rewrites: the size of its edits, without making them.
std::size_t relabelled(std::string_view text, const reading& r, const notes& n);
// The text with the edits made, which are in document order and do not overlap.
std::string applied(std::string_view text, const std::vector<label_edit>& edits);

}  // namespace fnrenum::markdown

#endif
