#include "document.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace fnrenum::lsp {

namespace {

bool continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

// The length of the UTF-8 character that starts with lead byte c.
std::size_t sequence_length(char c) {
  auto b = static_cast<unsigned char>(c);
  if (b < 0xc0) return 1;
  if (b < 0xe0) return 2;
  if (b < 0xf0) return 3;
  return 4;
}

bool before(text_position a, text_position b) {
  return std::tie(a.line, a.character) < std::tie(b.line, b.character);
}

}  // namespace

std::uint64_t characters(const char* p, const char* end, encoding enc) {
  if (enc == encoding::utf8) return static_cast<std::uint64_t>(end - p);
  // A character is one unit, and two beyond the BMP, whose lead byte is 0xf0 or more.
  std::uint64_t n = 0;
  for (; p != end; ++p) {
    auto b = static_cast<unsigned char>(*p);
    n += (b & 0xc0) != 0x80;
    n += b >= 0xf0;
  }
  return n;
}

document::document(std::string text, std::int64_t version)
    : text_(std::move(text)), version_(version), index_(text_) {}

std::uint64_t document::line_end(std::uint64_t start) const {
  const char* end = text_.data() + text_.size();
  line_end_finder ends(end);
  return static_cast<std::uint64_t>(ends.next(text_.data() + start) - text_.data());
}

offset_result document::offset_of(text_position p, encoding enc) const {
  if (p.line >= lines()) return {text_.size(), position_error::none, true};
  std::uint64_t start, at, count;
  if (last_.line == p.line && last_.enc == enc && last_.character <= p.character) {
    start = last_.start;
    at = last_.offset;
    count = last_.character;
  } else {
    start = line_start(p.line);
    at = start;
    count = 0;
  }
  // The line end is looked for from where the count starts: no line end comes before it.
  std::uint64_t end = line_end(at);
  offset_result r = enc == encoding::utf8 ? count_bytes(at, end, p.character, count)
                                          : count_units(at, end, p.character, count);
  if (r.error == position_error::none) last_ = {p.line, start, r.offset, count, enc};
  return r;
}

offset_result document::count_bytes(std::uint64_t at, std::uint64_t end, std::uint64_t character,
                                    std::uint64_t& count) const {
  if (character - count > end - at) {
    count += end - at;
    return {end, position_error::none, true};
  }
  offset_result r = {at + (character - count), position_error::none, false};
  count = character;
  if (r.offset < end && continuation(text_[r.offset])) r.error = position_error::inside_character;
  return r;
}

offset_result document::count_units(std::uint64_t at, std::uint64_t end, std::uint64_t character,
                                    std::uint64_t& count) const {
  // Counted in a local: a store through `count` would have to be made at each character, since
  // the text's bytes may alias it.
  std::uint64_t n = count;
  const char* text = text_.data();
  while (at < end && n < character) {
    std::size_t length = std::min<std::uint64_t>(sequence_length(text[at]), end - at);
    std::uint64_t u = length == 4 ? 2 : 1;
    if (n + u > character) break;
    at += length;
    n += u;
  }
  count = n;
  offset_result r = {at, position_error::none, false};
  if (count < character) {
    if (at < end) {
      r.error = position_error::inside_character;
    } else {
      r.clamped = true;
    }
  }
  return r;
}

void document::replace(std::uint64_t from, std::uint64_t to, std::string& with) {
  // The last position stands when the bytes before it and its line's start are untouched:
  // a line feed put in just after a carriage return moves the next line's start.
  if (from < last_.offset || from <= last_.start) last_.line = UINT64_MAX;
  std::string removed = text_.substr(from, to - from);
  std::uint64_t lost = line_index::line_starts_in(text_, from, to);
  text_.replace(from, to - from, with);
  index_.replaced(text_, from, to, from + with.size(), lost);
  with = std::move(removed);
}

change_result document::apply(std::vector<text_change>& changes, encoding enc) {
  // What each applied change replaced, to put back when a later one is refused.
  struct undo {
    std::uint64_t from;
    std::uint64_t to;  // of what it put in
    std::string removed;
  };
  std::vector<undo> done;
  done.reserve(changes.size());
  bool clamped = false;
  auto refuse = [&](position_error e, std::size_t i) {
    for (auto u = done.rbegin(); u != done.rend(); ++u) replace(u->from, u->to, u->removed);
    return change_result{e, i, clamped};
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    text_change& c = changes[i];
    if (c.whole) {
      done.push_back({0, c.text.size(), std::move(text_)});
      text_ = std::move(c.text);
      index_.build(text_);
      last_.line = UINT64_MAX;
      continue;
    }
    if (before(c.range.end, c.range.start)) return refuse(position_error::reversed, i);
    offset_result from = offset_of(c.range.start, enc);
    offset_result to = offset_of(c.range.end, enc);
    if (from.error != position_error::none) return refuse(from.error, i);
    if (to.error != position_error::none) return refuse(to.error, i);
    clamped = clamped || from.clamped || to.clamped;
    std::uint64_t inserted_end = from.offset + c.text.size();
    replace(from.offset, to.offset, c.text);
    done.push_back({from.offset, inserted_end, std::move(c.text)});
  }
  return {position_error::none, 0, clamped};
}

std::uint64_t position_cursor::line_start(std::uint64_t line) {
  if (line == line_) return start_;
  if (line_ != UINT64_MAX && line > line_ && line - line_ <= line_index::spacing) {
    // A few lines on: walked to from the last, not looked up again from the index.
    start_ = skip_lines(doc_.text(), start_ + column_, line - line_);
    line_ = line;
  } else {
    line_ = line;
    start_ = doc_.line_start(line);
  }
  column_ = 0;
  character_ = 0;
  return start_;
}

text_position position_cursor::at_offset(std::uint64_t offset) {
  line_at l;
  std::uint64_t last = start_ + column_;
  if (line_ != UINT64_MAX && offset >= last && offset - last < line_index::spacing_bytes) {
    // Near on from the last: walked to from there, however long its line, not looked up again
    // from the index.
    l = walk_to(doc_.text(), {line_, last}, offset);
    if (l.line == line_) l.start = start_;
  } else if (line_ != UINT64_MAX && offset >= start_ &&
             offset - start_ < line_index::spacing_bytes) {
    l = walk_to(doc_.text(), {line_, start_}, offset);
  } else {
    l = doc_.line_of(offset);
  }
  if (l.line != line_) {
    line_ = l.line;
    start_ = l.start;
    column_ = 0;
    character_ = 0;
  }
  return at(l.line, offset - l.start);
}

text_position position_cursor::at(std::uint64_t line, std::uint64_t column) {
  line_start(line);
  const std::string& text = doc_.text();
  column = std::min<std::uint64_t>(column, text.size() - start_);
  if (column < column_) {
    column_ = 0;
    character_ = 0;
  }
  const char* base = text.data() + start_;
  character_ += characters(base + column_, base + column, enc_);
  column_ = column;
  return {line, character_};
}

}  // namespace fnrenum::lsp
