/*
 * Finds references that name no footnote but whose number a note would hold after renumbering, and
 * words the first as a reason. The caller gives the definition numbers an action would leave;
 * definition_numbers reads those of the present text. claim_reason asks claiming_references for a
 * single match and reference_and_line phrases it.
 */
#include "claims.h"

#include <unordered_set>

namespace fnrenum::lsp {

std::vector<std::uint32_t> definition_numbers(const document_view& d) {
  std::vector<std::uint32_t> numbers;
  numbers.reserve(d.notes.definitions().size());
  for (const footnote_index::definition& def : d.notes.definitions()) numbers.push_back(def.number);
  return numbers;
}

std::vector<const footnote_index::reference*> claiming_references(
    const document_view& d, const std::vector<std::uint32_t>& numbers,
    const std::vector<byte_span>& gone, std::size_t limit) {
  // Most documents have no reference that names no footnote: nothing more is looked at then.
  bool any = false;
  for (const footnote_index::reference& r : d.notes.references()) {
    if (r.footnote == footnote_index::none && r.number >= 1 && r.number <= numbers.size()) {
      any = true;
      break;
    }
  }
  if (!any) return {};
  // Renumbered, a note takes the place of its number's last definition line, counted from 1:
  // the places that hold a note.
  std::vector<bool> held(numbers.size() + 1, false);
  std::unordered_set<std::uint32_t> seen;
  // Walked backwards, so a number's first insert is its last line: {1, 3, 3} holds places 3 and 1,
  // not 2.
  for (std::size_t i = numbers.size(); i-- > 0;) {
    if (seen.insert(numbers[i]).second) held[i + 1] = true;
  }
  std::vector<const footnote_index::reference*> found;
  std::size_t g = 0;
  for (const footnote_index::reference& r : d.notes.references()) {
    if (found.size() == limit) break;
    // The size test guards the lookup; held[0] stays false, so number 0 never matches.
    if (r.footnote != footnote_index::none || r.number >= held.size() || !held[r.number]) continue;
    while (g < gone.size() && gone[g].to <= r.offset) ++g;
    // Spans ending at or before r are already passed, so this one contains it. g never goes back,
    // which needs references in document order too.
    if (g < gone.size() && gone[g].from <= r.offset) continue;
    // Points into the view's references, so the view must outlive the result.
    found.push_back(&r);
  }
  return found;
}

std::string reference_and_line(const document_view& d, const footnote_index::reference& r) {
  // line_of counts from 0.
  return reference_text(r.number) + " on line " + std::to_string(d.doc.line_of(r.offset).line + 1);
}

std::optional<std::string> claim_reason(const document_view& d,
                                        const std::vector<std::uint32_t>& numbers,
                                        const std::vector<byte_span>& gone) {
  std::vector<const footnote_index::reference*> r = claiming_references(d, numbers, gone, 1);
  if (r.empty()) return std::nullopt;
  return reference_and_line(d, *r[0]) + " names no footnote; it would come to name note " +
         std::to_string(r[0]->number);
}

}  // namespace fnrenum::lsp
