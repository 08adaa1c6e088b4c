// Where a new footnote reference may be written in a Markdown text so that the page shows it
// and nothing else changes: in prose, and where its brackets change no other inline's reading.
#ifndef FNRENUM_MARKDOWN_PLACING_H
#define FNRENUM_MARKDOWN_PLACING_H

#include <cstdint>
#include <string_view>

#include "reading.h"

namespace fnrenum::markdown {

// The place for a reference the writer puts at `at`: out of the spaces and tabs that start or
// end a line of prose, which the page does not show, to the end of the text before them (the
// line before, for a line that goes on a paragraph). Other places are kept.
std::uint64_t reference_place(std::string_view text, const reading& r, std::uint64_t at);

// Whether a reference written at `at` leaves the rest of the page as it was: in a line of
// prose; not inside a code span, HTML, an autolink, an entity or a link's destination, title
// or label; not inside or just after a link whose text is its label; not inside an image or
// beside the "!" and "[" that open one; not inside a run of backticks; and not beside "*" or "_"
// where it would change what they open or close.
bool reference_fits(std::string_view text, const reading& r, std::uint64_t at);

}  // namespace fnrenum::markdown

#endif
