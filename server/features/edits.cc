/*
 * Works out line ends and reshapes lists of byte edits whose offsets all refer to the unedited
 * text. Long lists collapse into one edit that carries the unchanged text between changes, either
 * at once or as edits arrive. Both ways need document order, which the sort at the end provides.
 */
#include "edits.h"

#include <algorithm>

#include "line_index.h"

namespace fnrenum::lsp {

std::string line_end_style(std::string_view text) {
  const char* end = text.data() + text.size();
  line_end_finder ends(end);
  const char* e = ends.next(text.data());
  return e == end ? "\n" : std::string(e, line_end_at(e, end));
}

bool ends_with_line_end(std::string_view text) {
  return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

std::string line_end_between(std::string_view text, std::uint64_t at, const std::string& eol) {
  // Only a lone "\n" or "\r" can join: the other one does not.
  if (!joins_line_ends(text, at, at, eol)) return eol;
  return eol == "\n" ? "\r" : "\n";
}

std::vector<byte_edit> in_few_edits(std::string_view text, const std::vector<byte_edit>& edits) {
  if (edits.size() <= few_edits) return edits;
  std::uint64_t size = 0, at = edits.front().from;
  for (const byte_edit& e : edits) {
    // Also catches overlaps, and keeps the unsigned subtraction below from wrapping.
    if (e.from < at) return edits;  // not in document order: nothing to join
    size += (e.from - at) + e.text.size();
    at = e.to;
  }
  // With "abcdef", replacing 1 to 2 by "X" and 4 to 5 by "Y" becomes 1 to 5 by "XcdY".
  byte_edit one{edits.front().from, at, {}};
  one.text.reserve(size);
  at = one.from;
  for (const byte_edit& e : edits) {
    one.text.append(text.substr(at, e.from - at));
    one.text += e.text;
    at = e.to;
  }
  std::vector<byte_edit> joined;
  joined.push_back(std::move(one));  // a braced list would copy the text
  return joined;
}

void edits_in_order::push_back(byte_edit e) {
  if (!joined_) {
    edits_.push_back(std::move(e));
    // Tried once, at 2001 edits: if they are out of order, the size moves past this test and the
    // edits stay separate.
    if (edits_.size() == few_edits + 1) {
      std::vector<byte_edit> one = in_few_edits(text_, edits_);
      joined_ = one.size() == 1;
      if (joined_) edits_ = std::move(one);
    }
    return;
  }
  byte_edit& one = edits_.front();
  // `one.to` is where the joined edit ends in the unedited text, so `e.from` must not lie before
  // it.
  one.text.append(text_.substr(one.to, e.from - one.to));
  one.text += e.text;
  one.to = e.to;
}

std::optional<std::vector<byte_edit>> before_the_last_line_end(
    std::string_view text, const std::vector<byte_edit>& edits) {
  std::size_t size = text.size();
  std::size_t eol = text.size() >= 2 && text.substr(size - 2) == "\r\n"        ? 2
                    : size > 0 && (text.back() == '\n' || text.back() == '\r') ? 1
                                                                               : 0;
  if (eol == 0 || edits.empty()) return std::nullopt;
  const byte_edit& last = edits.back();
  std::string_view end = text.substr(size - eol);
  if (last.from != size || last.to != size || last.text.size() < eol ||
      std::string_view(last.text).substr(last.text.size() - eol) != end) {
    return std::nullopt;
  }
  // An edit may end exactly where the last line end starts, but not beyond.
  if (edits.size() > 1 && edits[edits.size() - 2].to > size - eol) return std::nullopt;
  std::vector<byte_edit> moved = edits;
  // For "a\n" with "b\n" inserted at 2, this inserts "\nb" at 1: both give "a\nb\n".
  moved.back() = {size - eol, size - eol,
                  std::string(end) + last.text.substr(0, last.text.size() - eol)};
  return moved;
}

void in_document_order(std::vector<byte_edit>& edits) {
  // Only `from` is compared, so an insert at 5 listed after a replacement of 5 to 7 stays after
  // it.
  std::stable_sort(edits.begin(), edits.end(),
                   [](const byte_edit& a, const byte_edit& b) { return a.from < b.from; });
}

}  // namespace fnrenum::lsp
