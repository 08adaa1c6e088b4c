#include "footnotes.h"

#include <algorithm>
#include <utility>

#include "line_index.h"
#include "scan.h"

namespace fnrenum::lsp {

namespace {

template <typename T>
void shrink(std::vector<T>& v) {
  if (v.capacity() > v.size()) v.shrink_to_fit();
}

}  // namespace

const footnote_index::reference* footnote_index::at(std::string_view text,
                                                    std::uint64_t offset) const {
  auto it = std::upper_bound(references_.begin(), references_.end(), offset,
                             [](std::uint64_t o, const reference& r) { return o < r.offset; });
  if (it == references_.begin()) return nullptr;
  --it;
  return offset <= end_of(text, *it) ? &*it : nullptr;
}

std::uint64_t footnote_index::end_at(std::string_view text, std::uint64_t open) {
  const char* p = text.data() + open;
  const char* end = text.data() + text.size();
  if (p >= end || *p != '[') return open + 1;
  digit_run run;
  reference_read read = read_reference(p, end, run);
  if (read.what != reference_read::reference) return open + 1;
  return open + static_cast<std::uint64_t>(read.next - p);
}

bool footnote_index::stands_as(std::string_view text, const reference& r, std::uint64_t n) {
  return r.number == n && end_of(text, r) - r.offset == decimal_digits(n) + 2;
}

bool footnote_index::renumbering_changes(std::string_view text) const {
  for (const reference& r : references_) {
    if (!stands_as(text, r, written(r))) return true;
  }
  return false;
}

std::uint32_t footnote_index::leading(const reference& r) const {
  auto it = std::lower_bound(definitions_.begin(), definitions_.end(), r.offset,
                             [](const definition& d, std::uint64_t o) { return d.offset < o; });
  if (it == definitions_.end() || it->offset != r.offset) return none;
  return static_cast<std::uint32_t>(it - definitions_.begin());
}

std::vector<std::string_view> footnote_index::note_lines(std::string_view text,
                                                         std::uint32_t d) const {
  const char* base = text.data();
  const char* end = base + text.size();
  std::uint64_t next = d + 1 < definitions_.size() ? definitions_[d + 1].offset : text.size();
  line_end_finder ends(end);
  const char* s = base + end_at(text, definitions_[d].offset);
  std::vector<std::string_view> lines;
  for (;;) {
    const char* e = ends.next(s);
    std::string_view line(s, static_cast<std::size_t>(e - s));
    if (!lines.empty() && blank_line(line)) break;
    lines.push_back(line);
    s = e + line_end_at(e, end);
    if (e == end || s >= base + next || lines.size() == note_line_limit) break;
  }
  return lines;
}

std::size_t footnote_index::bytes() const {
  // The list's blocks hold 512 bytes each.
  constexpr std::size_t block = 512;
  std::size_t blocks = references_.size() * sizeof(reference) / block + 1;
  return blocks * block + definitions_.capacity() * sizeof(definition);
}

index_builder::index_builder(std::string_view text, footnote_index* out,
                             const std::vector<std::uint64_t>* kept)
    : text_(text), out_(out), kept_(kept), ends_(text.data() + text.size()) {
  // The room of the definitions it replaces is used again: a text changed by a few keystrokes
  // has as many as before. The references' blocks go back to the allocator, which hands them
  // out again as the new list grows.
  out_->references_.clear();
  out_->definitions_.clear();
  out_->reference_count_ = 0;
  out_->marker_ = footnote_index::none_offset;
  out_->section_ = footnote_index::none_offset;
}

std::uint64_t index_builder::line_start(std::uint64_t line) {
  if (line != line_) {
    start_ = skip_lines(text_, start_, line - line_, ends_);
    line_ = line;
  }
  return start_;
}

void index_builder::marker(std::uint64_t line) {
  marker_line_ = line - 1;
}

// The lines are walked once, in order: the marker's offsets are found as the walk passes them.
void index_builder::find_marker(std::uint64_t before) {
  if (marker_line_ == UINT64_MAX || marker_line_ >= before) return;
  out_->marker_ = line_start(marker_line_);
  out_->section_ = line_start(marker_line_ + 1);
  marker_line_ = UINT64_MAX;
}

// The engine writes a reference to a defined number with the place of the number's last
// definition line among them all, counted from 1, and one to an undefined number with that
// number: until the definitions are all known, each reference holds the place its number was
// written with.
void index_builder::take(const reference_written& r) {
  find_marker(r.line - 1);
  std::uint64_t offset = line_start(r.line - 1) + r.column - 1;
  std::uint32_t place = r.written - 1 < footnote_index::none
                            ? static_cast<std::uint32_t>(r.written - 1)
                            : footnote_index::none;
  ++out_->reference_count_;
  if (kept_ == nullptr || std::find(kept_->begin(), kept_->end(), offset) != kept_->end()) {
    out_->references_.push_back({offset, r.number, place});
  }
  if (!r.leading) return;
  if (out_->definitions_.size() == footnote_index::none) {
    full_ = true;
    return;
  }
  out_->definitions_.push_back({offset, r.written, r.number, place});
}

bool index_builder::finish() {
  find_marker(UINT64_MAX);
  if (full_) {
    *out_ = footnote_index();
    return false;
  }
  // A place names the reference's definition when the definition there carries its number; a
  // number no definition carries is written as itself, which names no such place.
  std::vector<footnote_index::definition>& defs = out_->definitions_;
  for (std::size_t i = 0; i < defs.size(); ++i) {
    if (defs[i].last >= defs.size() || defs[defs[i].last].number != defs[i].number) {
      defs[i].last = static_cast<std::uint32_t>(i);
    }
  }
  for (footnote_index::reference& r : out_->references_) {
    if (r.footnote >= defs.size() || defs[r.footnote].number != r.number) {
      r.footnote = footnote_index::none;
    }
  }
  shrink(out_->definitions_);
  return true;
}

}  // namespace fnrenum::lsp
