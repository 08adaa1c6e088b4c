// Where a new note's definition line goes, and the lines it is put in with: after the block of
// the last note, in section order, cited in the body before the note's first citation, so that
// a section in reading order stays so and a chapter's notes stay among themselves; with the
// separator of the definition line it is put beside, set off by a blank line where the blocks
// around it are, in the document's line ends.
#ifndef FNRENUM_LSP_PLACEMENT_H
#define FNRENUM_LSP_PLACEMENT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "view.h"

namespace fnrenum::lsp {

// A note's block: its definition line and the lines after it up to the next definition line or
// blank line. The end of definition d's block: the start of that line, or the text's end.
std::uint64_t block_end(const document_view& d, std::uint32_t def);
// Whether the blocks of definitions d and d + 1 are set off from each other by a blank line.
bool set_off(const document_view& d, std::uint32_t def);

// Reading order's rule, for each offset in the body: the last note, in section order, that a
// reference before it names. A note first cited there goes after that note's block. One walk
// over the references answers for every offset.
std::vector<std::optional<std::uint32_t>> last_cited_before(
    const document_view& d, const std::vector<std::uint64_t>& offsets);

// The definition line of a note whose first citation is at `cited`, in the body: `lines` are
// put in at `offset`, and hold `mark` (the note's "[N]") once, at the start of the line.
struct definition_spot {
  std::uint64_t offset;
  std::string lines;
};
definition_spot definition_spot_for(const document_view& d, std::uint64_t cited,
                                    const std::string& mark);
// The same, given the last note, in section order, cited before the first citation, and the
// document's line end.
definition_spot definition_spot_after(const document_view& d, std::optional<std::uint32_t> after,
                                      const std::string& mark, const std::string& eol);

// The end of the new definition line once `lines`, with its mark at `mark_at`, are put in at
// `offset`: where the writer is to write the note.
place_after_edit end_of_definition(std::uint64_t offset, const std::string& lines,
                                   std::size_t mark_at);

// The place a range points at: its end, but for a range that ends where a line starts, as one
// of whole lines does (Kate's, when nothing is selected), the end of the text of the line
// before.
std::uint64_t pointed_at(const document& doc, byte_span range);

// The end of the body: the marker line's start, or past the text when there is none.
std::uint64_t body_end(const document_view& d);

}  // namespace fnrenum::lsp

#endif
