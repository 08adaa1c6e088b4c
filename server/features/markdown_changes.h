// What a Markdown document's actions share, and each action, one to a file: each is made as
// changes to the text as it stands; where it adds or takes away a note, the text those changes
// make is read again and renumbered, and that renumbering goes into the action's edits, so that
// the labels stay tidy in the same step.
#ifndef FNRENUM_LSP_MARKDOWN_CHANGES_H
#define FNRENUM_LSP_MARKDOWN_CHANGES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "action.h"
#include "document.h"
#include "markdown_findings.h"

namespace fnrenum::lsp::md {

// A text changed and then renumbered: the edits that make both, the text the changes make and
// what it holds.
struct renumbered_text {
  std::vector<byte_edit> edits;
  std::string made;
  markdown_findings after;
};

// The shown number of the last note cited before `at`, in the order the page numbers them: 0
// when none is.
std::uint32_t shown_before(const markdown_findings& m, std::uint64_t at);

// Whether the line that starts at `start` holds only spaces and tabs, and block quote marks
// when `quotes` is set.
bool blank_line(std::string_view text, std::uint64_t start, bool quotes);

// Whether the line that starts at `start` is a blank line of a container inside `quotes` block
// quotes: that many quote marks, and spaces and tabs.
bool blank_in(std::string_view text, std::uint64_t start, std::ptrdiff_t quotes);

// The start of the last line, which ends with the text's last line end.
std::uint64_t last_line_start(const document& doc);

// Why an action that numbers the notes with `numbers` waits: the first reference of digits that
// names no note and whose number a note would take, which would make its text a note.
std::optional<std::string> taken_reason(const document& doc, const markdown_findings& m,
                                        const std::unordered_set<std::uint64_t>& numbers);

// The edits that make `changes` (in document order, apart) and then renumber the text they
// make, read to the depth the action needs: false when a label that renumbering rewrites
// crosses the edge of a change.
bool renumbered(const std::string& text, std::vector<byte_edit> changes, markdown::depth what,
                renumbered_text* out);

// Why the text made would not be renumbered: a reference of digits that names no note would
// become one.
std::optional<std::string> renumbering_waits(const renumbered_text& r);

// Whether the lines of prose are where they were expected, each in a container that stands
// for the one it was in: one container for each, and each for one.
bool same_prose(const std::vector<markdown::prose_line>& expected,
                const std::vector<markdown::prose_line>& is);

// Whether the literal spans are where they were expected.
bool same_spans(const std::vector<markdown::text_span>& expected,
                const std::vector<markdown::text_span>& is);

// Whether the text the edits made reads as the text did outside them: the same lines of prose,
// each paragraph's first the same and in the container that stands for its own, the same literal
// inline text, block quotes and list items, where the edits moved them. A cut can join what
// stood around it into something new: two paragraphs, a line that opens an HTML block, or an
// autolink.
bool reads_the_same(const markdown::reading& was, const std::vector<byte_edit>& edits,
                    const markdown::reading& is);

// Where new lines go.

// Where a new definition goes for a reference at `at`: after the block of the last note cited
// before it, in that block's container, or at the end of the text after a blank line when no
// note is cited before. The lines written there are `before`, "[^label]: ", `after`.
struct slot {
  std::uint64_t offset;
  std::string before;  // line ends where they are needed, and the container's prefix
  std::string after;
};

// The prefix of a line in the container a definition stands in: its own line's up to its "[",
// with block quote marks and indent kept and a list item's marker as spaces.
std::string container_prefix(std::string_view text, const markdown::note_definition& def);

// The slot for a new definition whose reference goes at `at`.
slot slot_for(const document& doc, const markdown_findings& m, std::uint64_t at);

// Where the writer goes on after "]: " of a definition line written `at` bytes into an edit's
// text that starts at `from`, a line start when the text holds no line end before it.
place_after_edit after_label(std::uint64_t from, const std::string& written, std::size_t at);

// The actions, each in its own file.

// "Insert a footnote here" (markdown_insertion.cc): the reference at the end of the word the
// range points at, in prose where its brackets change nothing else, and its definition in the
// slot; renumbered in the same edit, and waiting where a literal would become a note.
std::vector<code_action> insert_here(const document& doc, const markdown_findings& m,
                                     const action_request& req);

// "Add a definition for [^x]" for a reference that names no note: "[^x]: " where Insert puts a
// definition, with the writer on it.
code_action add_definition(const document& doc, const markdown_findings& m,
                           const markdown_warning& w);

// At a reference that names a note (markdown_removal.cc): "Remove this citation of [^x]", or when
// it is the note's only one "Remove footnote [^x]", which takes its definitions away too.
std::vector<code_action> remove_at(const document& doc, const markdown_findings& m,
                                   const action_request& req);

// The fix of each warning in the range: "Add a definition", "Remove footnote" for a note never
// referenced, "Remove this definition" for a label defined again.
std::vector<code_action> warning_fixes(const document& doc, const markdown_findings& m,
                                       const action_request& req);

// "Sort footnotes by first citation" (markdown_sorting.cc): the definitions of each container in
// the order the page numbers them, where the page then numbers them as before and every moved
// block reads as it did.
std::vector<code_action> sort_notes(const document& doc, const markdown_findings& m,
                                    const action_request& req);

}  // namespace fnrenum::lsp::md

#endif
