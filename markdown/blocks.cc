#include "blocks.h"

#include <algorithm>
#include <cstring>

#include "html.h"
#include "link_syntax.h"

namespace fnrenum::markdown {

namespace {

enum class kind : std::uint8_t {
  document,
  quote,
  item,
  note,
  paragraph,
  heading,
  fenced,
  indented,
  html,
  rule,  // a thematic break, or a setext heading's underline: holds no text
};

// Kept small: a line of ">" or "- " opens a block at every mark, and the text can be nothing
// else.
struct open_block {
  kind what;
  char fence = 0;                 // fenced code
  std::uint8_t fence_indent = 0;  // fenced code: up to three spaces
  std::uint8_t html_kind = 0;     // HTML blocks: which of the seven kinds
  std::uint32_t container = 0;    // quotes, items and notes: their own number
  // Items: the blocks in them. A paragraph that proves to be only link reference definitions
  // leaves none behind, and an item with no block ends at a blank line.
  int children = 0;
  // Items: the column their content starts at, from their container's; fenced code: its
  // fence's length.
  int width = 0;
  // Paragraphs and headings: theirs in the reading's list; notes: theirs in the definitions;
  // quotes and items: how many, each in the one before, the entry stands for (opened together on
  // one line, as ">>>" or "- - -" opens them, numbered from `container` on). Of items, all but
  // the innermost hold one block, the next; `children` counts the innermost's.
  std::size_t index = 1;

  // The number of the innermost container the entry stands for.
  std::uint32_t innermost() const {
    bool run = what == kind::quote || what == kind::item;
    return run ? container + static_cast<std::uint32_t>(index) - 1 : container;
  }
};

bool holds_no_blocks(kind k) {
  return k != kind::document && k != kind::quote && k != kind::item && k != kind::note;
}

bool space_or_tab(char c) {
  return c == ' ' || c == '\t';
}
bool digit(char c) {
  return c >= '0' && c <= '9';
}

// One line, without its line end, and how far the container prefixes have been read: a tab
// counts to the next multiple of four columns, and may be taken in part.
struct line_cursor {
  std::string_view s;
  std::size_t offset = 0;
  int column = 0;
  bool partial_tab = false;
  std::size_t first_nonspace = 0;
  int indent = 0;
  bool blank = false;

  // The byte at i, or "\n" at the line's end.
  char at(std::size_t i) const { return i < s.size() ? s[i] : '\n'; }

  void find_first_nonspace() {
    std::size_t i = offset;
    int col = column;
    int to_tab = 4 - column % 4;
    while (i < s.size()) {
      if (s[i] == ' ') {
        ++i;
        ++col;
        if (--to_tab == 0) to_tab = 4;
      } else if (s[i] == '\t') {
        ++i;
        col += to_tab;
        to_tab = 4;
      } else {
        break;
      }
    }
    first_nonspace = i;
    indent = col - column;
    blank = i >= s.size();
  }

  void advance(std::size_t count, bool columns) {
    while (count > 0 && offset < s.size()) {
      if (s[offset] == '\t') {
        int to_tab = 4 - column % 4;
        if (columns) {
          partial_tab = static_cast<std::size_t>(to_tab) > count;
          int step = static_cast<int>(std::min<std::size_t>(count, to_tab));
          column += step;
          if (!partial_tab) ++offset;
          count -= static_cast<std::size_t>(step);
        } else {
          partial_tab = false;
          column += to_tab;
          ++offset;
          --count;
        }
      } else {
        partial_tab = false;
        ++offset;
        ++column;
        --count;
      }
    }
  }
};

std::size_t atx_heading_start(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size() && s[j] == '#' && j - i < 7) ++j;
  std::size_t hashes = j - i;
  if (hashes == 0 || hashes > 6) return 0;
  if (j < s.size() && !space_or_tab(s[j])) return 0;
  while (j < s.size() && space_or_tab(s[j])) ++j;
  return j - i;
}

// The length of a code fence opening at s[i], or 0.
std::size_t open_fence(std::string_view s, std::size_t i) {
  char c = i < s.size() ? s[i] : '\0';
  if (c != '`' && c != '~') return 0;
  std::size_t j = i;
  while (j < s.size() && s[j] == c) ++j;
  if (j - i < 3) return 0;
  if (c == '`' && s.find('`', j) != std::string_view::npos) return 0;
  return j - i;
}

std::size_t close_fence(std::string_view s, std::size_t i, char c) {
  std::size_t j = i;
  while (j < s.size() && s[j] == c) ++j;
  if (j - i < 3) return 0;
  for (std::size_t k = j; k < s.size(); ++k) {
    if (!space_or_tab(s[k])) return 0;
  }
  return j - i;
}

bool setext_line(std::string_view s, std::size_t i) {
  char c = i < s.size() ? s[i] : '\0';
  if (c != '=' && c != '-') return false;
  std::size_t j = i;
  while (j < s.size() && s[j] == c) ++j;
  for (; j < s.size(); ++j) {
    if (!space_or_tab(s[j])) return false;
  }
  return true;
}

// Whether the line from s[i] is a thematic break. A line of nested list items ("- - - x")
// asks again at each marker: `failed` keeps where the last look met a character that ends
// every look from before it that starts with the same character.
struct break_memory {
  char c = 0;
  std::size_t failed = 0;
};

bool thematic_break(std::string_view s, std::size_t i, break_memory& memory) {
  char c = i < s.size() ? s[i] : '\0';
  if (c != '*' && c != '-' && c != '_') return false;
  if (memory.c == c && i < memory.failed) return false;
  int count = 0;
  for (std::size_t j = i; j < s.size(); ++j) {
    if (s[j] == c) {
      ++count;
    } else if (!space_or_tab(s[j])) {
      memory = {c, j};
      return false;
    }
  }
  return count >= 3;
}

// "[^label]:" and the spaces after it at s[i]: its length, and the offset of its "]".
std::size_t note_start(std::string_view s, std::size_t i, std::size_t* close) {
  if (s.compare(i, 2, "[^") != 0) return 0;
  std::size_t j = i + 2;
  // A NUL byte is read as U+FFFD, which a label may hold.
  while (j < s.size() && s[j] != ']' && s[j] != ' ' && s[j] != '\t') ++j;
  if (j == i + 2 || j + 1 >= s.size() || s[j] != ']' || s[j + 1] != ':') return 0;
  *close = j;
  j += 2;
  while (j < s.size() && space_or_tab(s[j])) ++j;
  return j - i;
}

// The length of a list item's marker at s[i], or 0.
std::size_t list_marker(std::string_view s, std::size_t i, bool interrupts_paragraph) {
  char c = i < s.size() ? s[i] : '\0';
  std::size_t j = i;
  if (c == '*' || c == '-' || c == '+') {
    ++j;
  } else if (digit(c)) {
    std::uint64_t start = 0;
    while (j < s.size() && digit(s[j]) && j - i < 9) start = start * 10 + (s[j++] - '0');
    if (j >= s.size() || (s[j] != '.' && s[j] != ')')) return 0;
    if (interrupts_paragraph && start != 1) return 0;
    ++j;
  } else {
    return 0;
  }
  if (j < s.size() && !space_or_tab(s[j])) return 0;
  if (interrupts_paragraph) {
    std::size_t k = j;
    while (k < s.size() && space_or_tab(s[k])) ++k;
    if (k >= s.size()) return 0;
  }
  return j - i;
}

class block_reader {
 public:
  block_reader(std::string_view text, bool places, block_reading* out)
      : text_(text), out_(out), placing_(places) {
    open_.push_back({kind::document});
  }

  void run() {
    std::size_t p = 0;
    // The next "\n" at or after p, found again only once p has passed it: with it, each line's
    // search for a "\r" ends at the line's end, and the text is read once whatever its line
    // ends.
    std::size_t lf = 0;
    const char* base = text_.data();
    while (p < text_.size()) {
      if (lf < p || p == 0) {
        const void* found = std::memchr(base + p, '\n', text_.size() - p);
        lf =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - base) : text_.size();
      }
      const void* cr = std::memchr(base + p, '\r', lf - p);
      std::size_t e = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - base) : lf;
      std::size_t next = e;
      if (next < text_.size())
        next += text_[next] == '\r' && next + 1 < text_.size() && text_[next + 1] == '\n' ? 2 : 1;
      line(p, e, next);
      p = next;
    }
    // A blank line added at the end would go on the open block when it is code or HTML that a
    // blank line does not end, and no block quote around it ends there.
    const open_block& tip = open_.back();
    out_->takes_blank_at_end =
        (tip.what == kind::fenced || (tip.what == kind::html && tip.html_kind < 6)) &&
        std::none_of(open_.begin(), open_.end(),
                     [](const open_block& b) { return b.what == kind::quote; });
    close_to(1);
  }

 private:
  void line(std::size_t start, std::size_t end, std::size_t next);
  bool continue_open(line_cursor& cur, std::size_t* matched);
  void open_new(line_cursor& cur, std::size_t matched, bool* opened);
  void add_text(line_cursor& cur, std::size_t start);
  void push(open_block b) {
    if (open_.back().what == kind::item) ++open_.back().children;
    open_.push_back(b);
  }
  void close_to(std::size_t depth) {
    while (open_.size() > depth) close_last();
  }
  void close_last();
  // Where only the notes are read, a paragraph or heading that closes with no "[^" in it, which
  // can hold no reference, is let go with its pieces: its links' definitions are read.
  void let_go_if_noteless(std::size_t index);
  // Of the quotes or items entry `at` stands for, the first `kept` stay in it and the rest
  // become an entry of their own after it.
  void split_run(std::size_t at, std::size_t kept) {
    open_block rest = open_[at];
    rest.container += static_cast<std::uint32_t>(kept);
    rest.index -= kept;
    open_[at].index = kept;
    if (rest.what == kind::item) open_[at].children = 1;  // its innermost holds the next
    open_.insert(open_.begin() + static_cast<std::ptrdiff_t>(at) + 1, rest);
    for (std::size_t& n : notes_) n += n > at ? 1 : 0;
  }
  // Reads the link reference definitions that a paragraph opens with: false when they are
  // all of it.
  bool take_link_definitions(inline_block& b);
  void start_inline(std::size_t from, std::size_t to, bool paragraph) {
    open_block b{paragraph ? kind::paragraph : kind::heading};
    b.index = out_->blocks.size();
    // The block quote, list item or note it stands in.
    std::uint32_t container = 0;
    for (std::size_t d = open_.size(); d-- > 1 && container == 0;) {
      if (open_[d].what == kind::quote || open_[d].what == kind::item ||
          open_[d].what == kind::note) {
        container = open_[d].innermost();
      }
    }
    out_->blocks.push_back({out_->pieces.size(), out_->pieces.size(), paragraph, 0, container});
    push(b);
    add_piece(from, to);
  }
  void add_piece(std::size_t from, std::size_t to) {
    inline_block& b = out_->blocks[open_.back().index];
    // Where only the notes are read, a line that follows the last straight after its "\n"
    // goes on the same piece, which then holds the "\n" that joins them, as the inline text
    // would: a paragraph of plain lines is one piece, however many lines it has.
    if (!placing_ && b.last == out_->pieces.size() && b.first < b.last) {
      piece& last = out_->pieces.back();
      if (from == last.to + 1 && text_[last.to] == '\n') {
        last.to = to;
        return;
      }
    }
    out_->pieces.push_back({from, to});
    b.last = out_->pieces.size();
  }

  std::string_view text_;
  block_reading* out_;
  bool placing_;  // the containers listed, and a piece for each line
  std::vector<open_block> open_;
  std::vector<std::size_t> notes_;  // where the open notes stand in open_
  std::uint32_t containers_ = 0;
  std::size_t line_start_ = 0;  // the line being read, and the start of the next
  std::size_t line_next_ = 0;
};

bool block_reader::continue_open(line_cursor& cur, std::size_t* matched) {
  std::size_t i = 1;
  for (; i < open_.size(); ++i) {
    open_block& b = open_[i];
    cur.find_first_nonspace();
    bool indented = cur.indent >= 4;
    bool holds = true;
    switch (b.what) {
      case kind::quote: {
        std::size_t quotes = 0;
        for (; quotes < b.index && cur.indent < 4 && cur.at(cur.first_nonspace) == '>'; ++quotes) {
          cur.advance(static_cast<std::size_t>(cur.indent) + 1, true);
          if (space_or_tab(cur.at(cur.offset))) cur.advance(1, true);
          cur.find_first_nonspace();
        }
        holds = quotes == b.index;
        if (quotes > 0 && !holds) {
          split_run(i, quotes);
          ++i;
        }
        break;
      }
      case kind::item: {
        std::size_t items = 0;
        for (; items < b.index; ++items) {
          bool holds_a_block = items + 1 < b.index || b.children > 0;
          if (cur.indent >= b.width) {
            cur.advance(static_cast<std::size_t>(b.width), true);
          } else if (cur.blank && holds_a_block) {
            cur.advance(cur.first_nonspace - cur.offset, false);
          } else {
            break;
          }
          cur.find_first_nonspace();
        }
        holds = items == b.index;
        if (items > 0 && !holds) {
          split_run(i, items);
          ++i;
        }
        break;
      }
      case kind::note:
        if (indented) {
          cur.advance(4, true);
        } else {
          holds = cur.s.empty();
        }
        break;
      case kind::fenced:
        if (!indented && cur.at(cur.first_nonspace) == b.fence &&
            static_cast<int>(close_fence(cur.s, cur.first_nonspace, b.fence)) >= b.width) {
          close_to(i);
          return false;
        }
        for (int k = b.fence_indent; k > 0 && space_or_tab(cur.at(cur.offset)); --k) {
          cur.advance(1, true);
        }
        break;
      case kind::indented:
        if (indented) {
          cur.advance(4, true);
        } else if (cur.blank) {
          cur.advance(cur.first_nonspace - cur.offset, false);
        } else {
          holds = false;
        }
        break;
      case kind::html:
        holds = !(cur.blank && b.html_kind >= 6);
        break;
      case kind::paragraph:
        holds = !cur.blank;
        break;
      default:
        holds = false;
        break;
    }
    if (!holds) break;
  }
  *matched = i;
  return true;
}

void block_reader::open_new(line_cursor& cur, std::size_t matched, bool* opened) {
  auto container_kind = [&] { return *opened ? open_.back().what : open_[matched - 1].what; };
  bool maybe_lazy = open_.back().what == kind::paragraph;
  break_memory breaks;
  bool all_matched = matched == open_.size();
  for (;;) {
    kind k = container_kind();
    if (k == kind::fenced || k == kind::html || k == kind::indented || k == kind::paragraph ||
        k == kind::heading) {
      if (k != kind::paragraph || *opened) return;
    }
    cur.find_first_nonspace();
    bool indented = cur.indent >= 4;
    std::size_t fns = cur.first_nonspace;
    char c = cur.at(fns);
    auto make_room = [&] {
      if (!*opened) close_to(matched);
      *opened = true;
      while (holds_no_blocks(open_.back().what)) close_last();
    };
    auto open_here = [&](open_block b) {
      make_room();
      push(b);
    };
    std::size_t n = 0;
    std::size_t close = 0;
    int html = 0;
    if (!indented && c == '>') {
      cur.advance(fns + 1 - cur.offset, false);
      if (space_or_tab(cur.at(cur.offset))) cur.advance(1, true);
      if (placing_) out_->containers.push_back(line_start_ + fns);
      if (*opened && open_.back().what == kind::quote) {
        // In the quote opened just before on this line: the same entry, one more.
        ++containers_;
        ++open_.back().index;
      } else {
        open_block b{kind::quote};
        b.container = ++containers_;
        open_here(b);
      }
    } else if (!indented && (n = atx_heading_start(cur.s, fns)) > 0) {
      cur.advance(fns + n - cur.offset, false);
      make_room();
      std::size_t from = cur.offset;
      std::size_t to = cur.s.size();
      // The closing run of "#", where a space stands before it or it is all there is.
      while (to > from && space_or_tab(cur.s[to - 1])) --to;
      std::size_t hashes = to;
      while (hashes > from && cur.s[hashes - 1] == '#') --hashes;
      if (hashes < to && (hashes == from || space_or_tab(cur.s[hashes - 1]))) to = hashes;
      start_inline(line_start_ + from, line_start_ + to, false);
      return;
    } else if (!indented && (n = open_fence(cur.s, fns)) > 0) {
      open_block b{kind::fenced};
      b.fence = c;
      b.width = static_cast<int>(n);
      b.fence_indent = static_cast<std::uint8_t>(fns - cur.offset);
      cur.advance(fns + n - cur.offset, false);
      open_here(b);
      return;
    } else if (!indented && c == '<' &&
               (html = html_block_start(cur.s, fns, k != kind::paragraph)) > 0) {
      open_block b{kind::html};
      b.html_kind = static_cast<std::uint8_t>(html);
      open_here(b);
      return;
    } else if (!indented && k == kind::paragraph && setext_line(cur.s, fns)) {
      // The paragraph becomes a heading unless it was all link reference definitions; then
      // it is left empty, and the line is its first.
      inline_block& para = out_->blocks[open_.back().index];
      if (take_link_definitions(para)) {
        open_.back().what = kind::heading;
        close_last();
        open_here({kind::rule});
        cur.advance(cur.s.size() - cur.offset, false);
        return;
      }
      para.first = para.last = out_->pieces.size();
      para.skip = 0;
      para.paragraph = true;
      return;
    } else if (!indented && !(k == kind::paragraph && !all_matched) &&
               thematic_break(cur.s, fns, breaks)) {
      open_here({kind::rule});
      cur.advance(cur.s.size() - cur.offset, false);
      return;
    } else if (!indented && (n = note_start(cur.s, fns, &close)) > 0) {
      open_block b{kind::note};
      b.container = ++containers_;
      b.index = out_->definitions.size();
      std::uint32_t around = 0;
      bool in_item = false;
      for (std::size_t d = open_.size(); d-- > 0;) {
        open_block& o = open_[d];
        if (!*opened && d >= matched) continue;
        if (o.what == kind::quote || o.what == kind::item || o.what == kind::note) {
          around = o.innermost();
          in_item = o.what == kind::item;
          break;
        }
      }
      out_->definitions.push_back(
          {line_start_ + fns, line_start_ + close, line_start_, line_next_, around, in_item});
      cur.advance(fns + n - cur.offset, false);
      open_here(b);
      notes_.push_back(open_.size() - 1);
    } else if (!indented && (n = list_marker(cur.s, fns, k == kind::paragraph)) > 0) {
      int marker_offset = cur.indent;
      cur.advance(fns + n - cur.offset, false);
      line_cursor saved = cur;
      while (space_or_tab(cur.at(cur.offset))) cur.advance(1, true);
      int spaces = cur.column - saved.column;
      int padding;
      if (spaces >= 5 || spaces < 1 || cur.offset >= cur.s.size()) {
        padding = static_cast<int>(n) + 1;
        cur = saved;
        if (spaces > 0) cur.advance(1, true);
      } else {
        padding = static_cast<int>(n) + spaces;
      }
      if (placing_) out_->containers.push_back(line_start_ + fns);
      open_block& tip = open_.back();
      if (*opened && tip.what == kind::item && tip.children == 0 &&
          tip.width == marker_offset + padding) {
        // In the item opened just before on this line, as wide: the same entry, one more.
        ++containers_;
        ++tip.index;
      } else {
        open_block b{kind::item};
        b.container = ++containers_;
        b.width = marker_offset + padding;
        open_here(b);
      }
    } else if (indented && !maybe_lazy && !cur.blank) {
      cur.advance(4, true);
      open_here({kind::indented});
      return;
    } else {
      return;
    }
    // Inside a container just opened, a line is no paragraph's lazy continuation.
    maybe_lazy = false;
  }
}

void block_reader::line(std::size_t start, std::size_t end, std::size_t next) {
  line_start_ = start;
  line_next_ = next;
  line_cursor cur;
  cur.s = text_.substr(start, end - start);
  // A byte order mark before the first line is no part of it.
  if (start == 0 && cur.s.compare(0, 3, "\xEF\xBB\xBF") == 0) cur.offset = 3;
  std::size_t matched = 0;
  if (!continue_open(cur, &matched)) {
    for (std::size_t n : notes_) out_->definitions[open_[n].index].end = next;
    return;
  }
  bool opened = false;
  bool lazy_tip = open_.back().what == kind::paragraph && matched < open_.size();
  open_new(cur, matched, &opened);
  cur.find_first_nonspace();
  if (!opened && lazy_tip && !cur.blank) {
    add_piece(start + cur.offset, end);
  } else {
    if (!opened) close_to(matched);
    add_text(cur, start);
  }
  // A line that opens a block holds that much even with no text after, as "> #" does.
  if (!cur.blank || opened) {
    for (std::size_t n : notes_) out_->definitions[open_[n].index].end = next;
  }
}

void block_reader::add_text(line_cursor& cur, std::size_t start) {
  open_block& top = open_.back();
  switch (top.what) {
    case kind::paragraph:
      add_piece(start + cur.offset, start + cur.s.size());
      return;
    case kind::fenced:
    case kind::indented:
      return;
    case kind::html:
      if (top.html_kind <= 5 && html_block_ends(top.html_kind, cur.s.substr(cur.first_nonspace))) {
        close_last();
      }
      return;
    case kind::heading:
    case kind::rule:
      return;
    default:
      if (cur.blank) return;
      start_inline(start + cur.first_nonspace, start + cur.s.size(), true);
  }
}

void block_reader::close_last() {
  open_block& b = open_.back();
  if (b.what == kind::paragraph && !take_link_definitions(out_->blocks[b.index]) &&
      open_.size() > 1 && open_[open_.size() - 2].what == kind::item) {
    --open_[open_.size() - 2].children;
  }
  if (!placing_ && (b.what == kind::paragraph || b.what == kind::heading))
    let_go_if_noteless(b.index);
  if (b.what == kind::note) notes_.pop_back();
  open_.pop_back();
}

void block_reader::let_go_if_noteless(std::size_t index) {
  if (index + 1 != out_->blocks.size()) return;
  const inline_block& b = out_->blocks[index];
  if (b.last != out_->pieces.size()) return;
  if (b.first < b.last) {
    // A reference's "[^" stands within one piece, and so within this span of the text.
    std::size_t from = out_->pieces[b.first].from, to = out_->pieces[b.last - 1].to;
    if (text_.substr(from, to - from).find("[^") != std::string_view::npos) return;
  }
  out_->pieces.resize(b.first);
  out_->blocks.pop_back();
}

bool block_reader::take_link_definitions(inline_block& b) {
  if (!b.paragraph || b.first == b.last) return true;
  const piece& p = out_->pieces[b.first];
  if (p.from >= p.to || text_[p.from] != '[') return true;
  std::string joined;
  std::vector<std::size_t> starts;  // each piece's in `joined`
  for (std::size_t i = b.first; i < b.last; ++i) {
    if (i > b.first) joined += '\n';
    starts.push_back(joined.size());
    joined.append(text_.substr(out_->pieces[i].from, out_->pieces[i].to - out_->pieces[i].from));
  }
  joined += '\n';  // the renderer reads each line with its line end
  auto in_text = [&](std::size_t k) {
    std::size_t i = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), k) -
                                             starts.begin() - 1);
    return out_->pieces[b.first + i].from + (k - starts[i]);
  };
  std::size_t at = 0;
  std::string label;
  kept_title kept;
  while (std::size_t n = link_definition(joined, at, &label, &kept)) {
    bool first = out_->link_labels.insert(label).second;
    if (first && kept.to > kept.from) {
      out_->kept_titles.push_back({in_text(kept.from), in_text(kept.to - 1) + 1});
    }
    at += n;
  }
  b.skip = at;
  b.paragraph = false;  // read once
  if (at >= joined.size()) {
    b.last = b.first;
    return false;
  }
  return true;
}

}  // namespace

std::string normal_label(std::string_view raw) {
  std::string out;
  bool space = false;
  for (char c : raw) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

void read_blocks(std::string_view text, bool places, block_reading* out) {
  *out = block_reading();
  block_reader(text, places, out).run();
}

}  // namespace fnrenum::markdown
