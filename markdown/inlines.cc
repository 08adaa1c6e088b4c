// The second pass of the Markdown reader: the inline text of each paragraph and heading, read
// for the brackets that make footnote references, past code spans, raw HTML, autolinks,
// escapes and links.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "blocks.h"
#include "html.h"
#include "link_syntax.h"
#include "reading.h"

namespace fnrenum::markdown {

namespace {

// The longest run of backticks that can open a code span.
constexpr std::size_t longest_backtick_run = 80;

struct bracket {
  std::size_t at;  // its "[" in the subject
  bool image;
  bool bracket_after;             // another opened after it
  std::size_t references_before;  // how many references the list held when it opened
};

// The openers, a run of "[" opened one after another, at a step of the same few bytes and
// with no reference found between them, held as one entry: a run of "[", or of "[^", opens one
// at every byte or two.
class bracket_stack {
 public:
  bool empty() const { return runs_.empty(); }
  std::size_t size() const { return size_; }
  bracket back() const {
    const run& r = runs_.back();
    return {r.at + std::size_t{r.count - 1} * r.step, r.image, r.last_after, r.references_before};
  }
  void push(std::size_t at, bool image, std::size_t references_before) {
    ++size_;
    if (!runs_.empty()) {
      run& r = runs_.back();
      std::size_t last = r.at + std::size_t{r.count - 1} * r.step;
      bool in_step = r.count == 1 ? at - last <= UINT16_MAX : at - last == r.step;
      if (!image && !r.image && in_step && r.references_before == references_before &&
          r.count < UINT32_MAX) {
        if (r.count == 1) r.step = static_cast<std::uint16_t>(at - last);
        ++r.count;
        r.last_after = false;
        return;
      }
      r.last_after = true;
    }
    runs_.push_back({at, references_before, 1, 1, image, false});
  }
  void pop() {
    --size_;
    run& r = runs_.back();
    if (--r.count > 0) {
      r.last_after = true;  // the one before had this one after it
    } else {
      runs_.pop_back();
    }
  }

 private:
  struct run {
    std::size_t at;  // its first "["
    std::size_t references_before;
    std::uint32_t count;
    std::uint16_t step;  // the bytes from each to the next
    bool image;
    bool last_after;  // the last one has another opened after it
  };
  std::vector<run> runs_;
  std::size_t size_ = 0;
};

// One paragraph's or heading's inline text as one string, its lines joined by "\n", with the
// offset in the document of each line's first byte.
class subject {
 public:
  subject(const subject&) = delete;
  subject& operator=(const subject&) = delete;
  // A block of one piece is read where it stands, not copied.
  subject(std::string_view text, const block_reading& blocks, const inline_block& b) {
    if (b.last - b.first == 1) {
      const piece& p = blocks.pieces[b.first];
      s_ = text.substr(p.from, p.to - p.from);
      starts_.push_back({0, p.from});
    } else {
      for (std::size_t i = b.first; i < b.last; ++i) {
        const piece& p = blocks.pieces[i];
        if (i > b.first) joined_ += '\n';
        starts_.push_back({joined_.size(), p.from});
        joined_.append(text.substr(p.from, p.to - p.from));
      }
      s_ = joined_;
    }
    while (!s_.empty() && (s_.back() == ' ' || s_.back() == '\t' || s_.back() == '\n')) {
      s_.remove_suffix(1);
    }
  }
  std::string_view text() const { return s_; }
  std::uint64_t offset(std::size_t at) const {
    auto it = std::upper_bound(starts_.begin(), starts_.end(), at,
                               [](std::size_t a, const start& s) { return a < s.in_subject; });
    --it;
    return it->in_text + (at - it->in_subject);
  }

 private:
  struct start {
    std::size_t in_subject;
    std::uint64_t in_text;
  };
  std::string joined_;  // the pieces joined, where there are more than one
  std::string_view s_;
  std::vector<start> starts_;
};

// Whether the inline reader has anything to do at a byte: an escape, a backtick, "<", a bracket
// or "!".
bool opens_something(char c) {
  return c == '\\' || c == '`' || c == '<' || c == '[' || c == ']' || c == '!';
}

class inline_reader {
 public:
  inline_reader(const subject& subj, std::size_t skip,
                const std::unordered_set<std::string>& link_labels,
                std::vector<note_reference>* out, std::vector<text_span>* literals)
      : subj_(subj),
        s_(subj.text()),
        i_(skip),
        link_labels_(link_labels),
        out_(out),
        literals_(literals) {}

  void run() {
    while (i_ < s_.size()) {
      // Past the bytes that open or close nothing, a run at a time.
      while (i_ < s_.size() && !opens_something(s_[i_])) ++i_;
      if (i_ == s_.size()) break;
      switch (s_[i_]) {
        case '\\':
          i_ += i_ + 1 < s_.size() && ascii_punctuation(s_[i_ + 1]) ? 2 : 1;
          break;
        case '`':
          backticks();
          break;
        case '<':
          pointy_brace();
          break;
        case '[':
          push(i_, false);
          ++i_;
          break;
        case '!':
          if (i_ + 1 < s_.size() && s_[i_ + 1] == '[' &&
              !(i_ + 2 < s_.size() && s_[i_ + 2] == '^')) {
            push(i_ + 1, true);
            i_ += 2;
          } else {
            ++i_;
          }
          break;
        case ']':
          close_bracket();
          break;
        default:
          ++i_;
      }
    }
  }

 private:
  void push(std::size_t at, bool image) { brackets_.push(at, image, out_->size()); }

  void pop() {
    brackets_.pop();
    inactive_below_ = std::min(inactive_below_, brackets_.size());
  }

  void backticks() {
    std::size_t start = i_;
    while (i_ < s_.size() && s_[i_] == '`') ++i_;
    std::size_t n = i_ - start;
    if (n > longest_backtick_run) return;
    if (scanned_ && closers_[n] <= i_) return;
    std::size_t j = i_;
    while (j < s_.size()) {
      while (j < s_.size() && s_[j] != '`') ++j;
      if (j >= s_.size()) break;
      std::size_t run = j;
      while (j < s_.size() && s_[j] == '`') ++j;
      if (j - run <= longest_backtick_run) closers_[j - run] = run;
      if (j - run == n) {
        literal(start, j);
        i_ = j;
        return;
      }
    }
    scanned_ = true;
  }

  void pointy_brace() {
    std::size_t n = inline_html(s_, i_, &html_);
    if (n > 0) literal(i_, i_ + n);
    i_ += n > 0 ? n : 1;
  }

  void close_bracket() {
    std::size_t close = i_;
    std::size_t after = i_ + 1;
    i_ = after;
    if (brackets_.empty()) return;
    bracket op = brackets_.back();
    if (!op.image && brackets_.size() - 1 < inactive_below_) {
      pop();
      return;
    }
    if (after < s_.size() && s_[after] == '(') {
      std::size_t url = after + 1 + space_chars(s_, after + 1);
      std::size_t n = destinations_.at(after, url);
      if (n != no_match) {
        std::size_t end_url = url + n;
        std::size_t start_title = end_url + space_chars(s_, end_url);
        std::size_t end_title =
            start_title == end_url ? start_title : start_title + link_title(s_, start_title);
        std::size_t end_all = end_title + space_chars(s_, end_title);
        if (end_all < s_.size() && s_[end_all] == ')') {
          literal(op.image ? op.at - 1 : close, end_all + 1);
          i_ = end_all + 1;
          link_made(op);
          return;
        }
      }
    }
    // A reference link, when the text defines any.
    if (!link_labels_.empty() && reference_link(op, close, after)) return;
    // No link: a footnote reference when "^" and something more follow the "[".
    if (!op.image && s_[op.at + 1] == '^' && close > op.at + 2) {
      out_->resize(op.references_before);
      std::uint64_t open = subj_.offset(op.at);
      std::uint64_t end = subj_.offset(close);
      bool one_line = std::find(s_.begin() + op.at, s_.begin() + close, '\n') == s_.begin() + close;
      if (end - open <= UINT32_MAX) {
        out_->push_back({open, static_cast<std::uint32_t>(end - open), one_line});
      }
    } else if (!op.image && s_[op.at + 1] == '\\' && close > op.at + 3 && s_[op.at + 2] == '^') {
      // An escaped "^" opens a note reference too, whose label the renderer finds no note for:
      // it shows as text, and takes in the references inside it.
      out_->resize(op.references_before);
    }
    pop();
  }

  // Whether the text defines a link with this label, as it stands between the brackets. A
  // run of one link, as "[a][a][a]", asks again and again.
  bool defined(std::string_view raw) {
    if (raw != last_label_) {
      last_label_ = raw;
      last_defined_ = link_labels_.count(normal_label(raw)) > 0;
    }
    return last_defined_;
  }

  // A link made of the brackets that open at op and close at `close`, as a reference link
  // whose label the text defines: full, collapsed or a shortcut.
  bool reference_link(const bracket& op, std::size_t close, std::size_t after) {
    std::string_view raw;
    std::size_t label_length = link_label(s_, after, &raw);
    bool found = label_length > 0;
    bool full = found && raw.find_first_not_of(" \t\n\r") != std::string_view::npos;
    // A shortcut reference, or a collapsed one ("[x][]"), whose "[]" a link then takes too.
    if (!full && !op.bracket_after) {
      raw = s_.substr(op.at + 1, close - op.at - 1);
      found = true;
    }
    if (found && defined(raw)) {
      // A full reference's label, or all of a link whose text is its label and the place after
      // it, where a bracket would be taken for a label.
      std::size_t end = after + label_length;
      literal(op.image ? op.at - 1 : full ? close : op.at, full ? end : end + 1);
      i_ = end;
      link_made(op);
      return true;
    }
    return false;
  }

  // Bytes [from, to) of the subject, which are no prose: one found after others that it holds,
  // as a link after the code in its text, takes their place, so that the list stays in order.
  void literal(std::size_t from, std::size_t to) {
    if (literals_ == nullptr) return;
    text_span span{subj_.offset(from), subj_.offset(to - 1) + 1};
    while (!literals_->empty() && literals_->back().from >= span.from) literals_->pop_back();
    literals_->push_back(span);
  }

  // A link made: no link opener before it can make another, as links do not nest.
  void link_made(const bracket& op) {
    pop();
    if (!op.image) inactive_below_ = brackets_.size();
  }

  const subject& subj_;
  std::string_view s_;
  std::size_t i_;
  const std::unordered_set<std::string>& link_labels_;
  std::vector<note_reference>* out_;
  std::vector<text_span>* literals_;
  bracket_stack brackets_;
  // The openers below this place in the stack are no link's: a link was made after them.
  std::size_t inactive_below_ = 0;
  // Where each length of backtick run was last seen, once the subject has been read to its
  // end for one that has no closer.
  std::array<std::size_t, longest_backtick_run + 1> closers_{};
  bool scanned_ = false;
  html_memory html_;
  destination_reader destinations_{s_};
  std::string_view last_label_;
  bool last_defined_ = false;
};

}  // namespace

namespace {

// What a block's inline text holds of the bytes that open brackets, code spans and HTML, and
// whether it holds more than spaces, tabs and line ends.
struct bytes_held {
  bool special = false;
  bool text = false;
};

bytes_held held(std::string_view text, const block_reading& blocks, const inline_block& b) {
  // The pieces' lines are one run of the text, and what stands between them, container marks,
  // indents and line ends, holds none of those bytes.
  const char* from = text.data() + blocks.pieces[b.first].from;
  auto length =
      static_cast<std::size_t>(blocks.pieces[b.last - 1].to - blocks.pieces[b.first].from);
  bytes_held h;
  h.special = std::memchr(from, '[', length) != nullptr ||
              std::memchr(from, '`', length) != nullptr ||
              std::memchr(from, '<', length) != nullptr;
  for (std::size_t i = b.first; i < b.last && !h.text; ++i) {
    const piece& p = blocks.pieces[i];
    for (std::uint64_t k = p.from; k < p.to && !h.text; ++k)
      h.text = text[k] != ' ' && text[k] != '\t';
  }
  return h;
}

void add_prose(const block_reading& blocks, const inline_block& b, std::uint64_t from,
               reading* out) {
  bool first = true;
  for (std::size_t i = b.first; i < b.last; ++i) {
    const piece& p = blocks.pieces[i];
    if (p.to < from) continue;
    out->prose.push_back({std::max(p.from, from), p.to, first, b.container});
    first = false;
  }
}

}  // namespace

void read_inlines(std::string_view text, const block_reading& blocks, bool places, reading* out) {
  for (const inline_block& b : blocks.blocks) {
    if (b.first == b.last) continue;
    // Text with no bracket, backtick or "<" holds no reference and nothing literal: it is
    // prose, and its subject is not made.
    if (b.skip == 0) {
      bytes_held h = held(text, blocks, b);
      if (!h.special) {
        if (h.text && places) add_prose(blocks, b, blocks.pieces[b.first].from, out);
        continue;
      }
    }
    subject subj(text, blocks, b);
    if (b.skip >= subj.text().size()) continue;
    if (places) add_prose(blocks, b, subj.offset(b.skip), out);
    inline_reader(subj, b.skip, blocks.link_labels, &out->references,
                  places ? &out->literals : nullptr)
        .run();
  }
}

void read(std::string_view text, reading* out, depth what) {
  bool places = what == depth::places;
  block_reading blocks;
  read_blocks(text, places, &blocks);
  out->references.clear();
  out->prose.clear();
  out->literals.clear();
  out->placed = places;
  read_inlines(text, blocks, places, out);
  out->definitions = std::move(blocks.definitions);
  out->takes_blank_at_end = blocks.takes_blank_at_end;
  out->containers = std::move(blocks.containers);
  out->kept_titles = std::move(blocks.kept_titles);
  out->caret_links.clear();
  out->spaced_caret_links.clear();
  for (const std::string& label : blocks.link_labels) {
    bool spaced = label.size() > 1 && label[1] == ' ';
    std::size_t digits = spaced ? 2 : 1;
    if (label.size() <= digits || label.size() > digits + 19 || label[0] != '^' ||
        label[digits] == '0') {
      continue;
    }
    if (label.find_first_not_of("0123456789", digits) != std::string::npos) continue;
    (spaced ? out->spaced_caret_links : out->caret_links)
        .push_back(std::stoull(label.substr(digits)));
  }
}

std::string_view label_of(std::string_view text, std::uint64_t open, std::uint64_t close) {
  std::size_t from = static_cast<std::size_t>(open) + 2;
  std::size_t to = static_cast<std::size_t>(close);
  while (from < to && (text[from] == ' ' || text[from] == '\t')) ++from;
  while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) --to;
  return text.substr(from, to - from);
}

}  // namespace fnrenum::markdown
