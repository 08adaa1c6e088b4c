// References that name no footnote and that an action would make name one: renumbering gives
// the notes 1, 2, 3, … and leaves such a reference's number as it is, so a [3] written before
// its note would come to cite whichever note is then third.
#ifndef FNRENUM_LSP_CLAIMS_H
#define FNRENUM_LSP_CLAIMS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "footnotes.h"
#include "view.h"

namespace fnrenum::lsp {

// The references, at most `limit` in document order, that name no footnote in the document
// and would name one once it holds definition lines of `numbers`, in section order, and is
// renumbered; those inside the spans `gone` (in document order) are not counted.
std::vector<const footnote_index::reference*> claiming_references(
    const document_view& d, const std::vector<std::uint32_t>& numbers,
    const std::vector<byte_span>& gone, std::size_t limit);

// The definition lines' numbers, in section order.
std::vector<std::uint32_t> definition_numbers(const document_view& d);

// Why an action that leaves definition lines of `numbers` waits: "[3] on line 3 names no
// footnote; it would come to name note 3". Nothing when no reference would change its note.
std::optional<std::string> claim_reason(const document_view& d,
                                        const std::vector<std::uint32_t>& numbers,
                                        const std::vector<byte_span>& gone = {});

// "[3] on line 3": a reference by its number and its line, counted from 1.
std::string reference_and_line(const document_view& d, const footnote_index::reference& r);

}  // namespace fnrenum::lsp

#endif
