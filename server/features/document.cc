#include "document.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "unicode.h"

namespace fnrenum::lsp {

namespace {

bool before(text_position a, text_position b) {
  return std::tie(a.line, a.character) < std::tie(b.line, b.character);
}

}  // namespace

std::uint64_t characters(const char* p, const char* end, encoding enc) {
  if (enc == encoding::utf8) return static_cast<std::uint64_t>(end - p);
  // A character is one unit, and two beyond the BMP, whose lead byte is 0xf0 or more.
  std::uint64_t n = 0;
  for (; p != end; ++p) {
    n += !continuation(*p);
    n += static_cast<unsigned char>(*p) >= 0xf0;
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
    start = near_line_start(p.line);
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

std::uint64_t document::near_line_start(std::uint64_t line) const {
  if (last_.line == UINT64_MAX) return line_start(line);
  // The changes of one message come a line or a few apart, in either order: the line is walked
  // to from the last one found.
  if (line > last_.line && line - last_.line <= line_index::spacing) {
    return skip_lines(text_, last_.start, line - last_.line);
  }
  if (line < last_.line && last_.line - line <= 4) {
    std::uint64_t s = last_.start;
    for (std::uint64_t k = last_.line - line; k > 0; --k) {
      // Back over the line end before s, then over the line before it.
      std::uint64_t e = s - 1;
      if (text_[e] == '\n' && e > 0 && text_[e - 1] == '\r') --e;
      s = e;
      while (s > 0 && text_[s - 1] != '\n' && text_[s - 1] != '\r') --s;
    }
    return s;
  }
  return line_start(line);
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
    std::size_t length = std::min<std::uint64_t>(utf8_length(text[at]), end - at);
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

// The changes of one didChange are gathered while each lies wholly before every change gathered
// (as an editor sends a workspace edit or the edits of many cursors, last first) or wholly on
// later lines than the last one (first first): their positions are then those of the text as it
// stands, a line count apart, and they are all made in one pass over the text. Any other change,
// or one whose line ends could join the text's around it, makes what is gathered first.
struct document::gathered {
  std::vector<byte_edit> edits;     // in the text as it stands, in the order they came
  bool last_first = false;          // that order, once there are two: backwards, or document order
  std::int64_t lines_added = 0;     // line ends put in less line ends taken out
  std::uint64_t last_end_line = 0;  // the line, in the text as it stands, the last one ends on
  std::vector<undo_step> done;      // what was made, undone when a later change is refused
  bool clamped = false;             // whether a position past its line's end was taken as it

  const byte_edit& first() const { return last_first ? edits.back() : edits.front(); }
  const byte_edit& last() const { return last_first ? edits.front() : edits.back(); }
};

// A change's place in the text as it stands, and whether it lies after every change gathered on
// a later line, or before them all.
struct document::located {
  offset_result from, to;
  bool later, earlier;
  std::uint64_t end_line;  // in the text as it stands
};

namespace {

std::int64_t line_ends_in(std::string_view s) {
  return static_cast<std::int64_t>(line_index::line_starts_in(s, 0, s.size()));
}

}  // namespace

std::string applied(const std::string& text, const std::vector<byte_edit>& edits) {
  std::uint64_t size = text.size();
  for (const byte_edit& e : edits) size = size - (e.to - e.from) + e.text.size();
  std::string out;
  out.reserve(size);
  std::uint64_t at = 0;
  for (const byte_edit& e : edits) {
    out.append(text, at, e.from - at);
    out += e.text;
    at = e.to;
  }
  out.append(text, at, std::string::npos);
  return out;
}

void document::make(std::vector<byte_edit>& edits, std::vector<undo_step>& done) {
  if (edits.empty()) return;
  undo_step step;
  if (edits.size() == 1) {
    byte_edit& e = edits[0];
    std::uint64_t end = e.from + e.text.size();
    replace(e.from, e.to, e.text);
    step.push_back({e.from, end, std::move(e.text)});
  } else {
    // Each edit's undo is over what it puts in, where the edits before it have moved it.
    std::int64_t moved = 0;
    for (const byte_edit& e : edits) {
      auto from = static_cast<std::uint64_t>(static_cast<std::int64_t>(e.from) + moved);
      step.push_back({from, from + e.text.size(), text_.substr(e.from, e.to - e.from)});
      moved += static_cast<std::int64_t>(e.text.size()) - static_cast<std::int64_t>(e.to - e.from);
    }
    text_ = applied(text_, edits);
    index_.build(text_);
    last_.line = UINT64_MAX;
  }
  edits.clear();
  done.push_back(std::move(step));
}

void document::undo(std::vector<undo_step>& done) {
  std::vector<undo_step> ignored;
  for (auto s = done.rbegin(); s != done.rend(); ++s) make(*s, ignored);
  done.clear();
}

change_result document::apply(std::vector<text_change>& changes, encoding enc) {
  gathered g;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (position_error e = gather(changes[i], enc, g); e != position_error::none) {
      g.edits.clear();
      undo(g.done);
      return {e, i, g.clamped};
    }
  }
  flush(g);
  return {position_error::none, 0, g.clamped};
}

position_error document::gather(text_change& c, encoding enc, gathered& g) {
  if (c.whole) {
    flush(g);
    g.done.push_back({{0, c.text.size(), std::move(text_)}});
    text_ = std::move(c.text);
    index_.build(text_);
    last_.line = UINT64_MAX;
    return position_error::none;
  }
  if (before(c.range.end, c.range.start)) return position_error::reversed;
  for (int attempt = 0;; ++attempt) {
    located at = locate(c.range, enc, g);
    position_error error = at.from.error != position_error::none ? at.from.error : at.to.error;
    if (error != position_error::none) {
      if (attempt > 0 || g.edits.empty()) return error;
      flush(g);
      continue;
    }
    if (!g.edits.empty() && !at.later && !at.earlier) {
      // Neither: what was gathered is made, and the change is found in the text it leaves.
      flush(g);
      continue;
    }
    add(c, at, g);
    return position_error::none;
  }
}

document::located document::locate(text_range at, encoding enc, const gathered& g) const {
  // While changes are gathered, a change on a later line than the last is found by its line in
  // the text as it stands.
  bool later = false;
  if (!g.edits.empty() && (g.edits.size() == 1 || !g.last_first)) {
    std::int64_t shifted = static_cast<std::int64_t>(at.start.line) - g.lines_added;
    later = shifted > 0 && static_cast<std::uint64_t>(shifted) > g.last_end_line;
    if (later) {
      at.start.line = static_cast<std::uint64_t>(shifted);
      at.end.line =
          static_cast<std::uint64_t>(static_cast<std::int64_t>(at.end.line) - g.lines_added);
    }
  }
  offset_result from = offset_of(at.start, enc), to = offset_of(at.end, enc);
  // Before every change gathered, not touching the first.
  bool earlier = !g.edits.empty() && !later && !to.clamped &&
                 (g.edits.size() == 1 || g.last_first) && to.offset < g.first().from;
  return {from, to, later, earlier, at.end.line};
}

void document::add(text_change& c, const located& at, gathered& g) {
  g.clamped = g.clamped || at.from.clamped || at.to.clamped;
  bool joins = joins_line_ends(text_, at.from.offset, at.to.offset, c.text);
  std::int64_t added = line_ends_in(c.text) - line_ends_in(std::string_view(text_).substr(
                                                  at.from.offset, at.to.offset - at.from.offset));
  if (g.edits.size() == 1) g.last_first = at.earlier;
  if (g.edits.empty() || at.later) g.last_end_line = std::min(at.end_line, lines() - 1);
  g.edits.push_back({at.from.offset, at.to.offset, std::move(c.text)});
  g.lines_added += added;
  if (joins) flush(g);
}

void document::flush(gathered& g) {
  if (g.last_first) std::reverse(g.edits.begin(), g.edits.end());
  make(g.edits, g.done);
  g.lines_added = 0;
  g.last_first = false;
}

std::uint64_t position_cursor::line_start(std::uint64_t line) {
  if (line == line_) return start_;
  if (line_ != UINT64_MAX && line > line_ && line - line_ <= line_index::spacing) {
    // A few lines on: walked to from the last, not looked up again from the index.
    const std::string& text = doc_.text();
    std::uint64_t from = start_ + column_;
    if (from < walked_) ends_ = line_end_finder(text.data() + text.size());
    start_ = skip_lines(text, from, line - line_, ends_);
    walked_ = start_;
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
