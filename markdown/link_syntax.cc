#include "link_syntax.h"

#include <algorithm>
#include <cstring>

#include "blocks.h"

namespace fnrenum::markdown {

namespace {

// The longest label a link may have.
constexpr std::size_t label_limit = 999;

bool space_char(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// What ends a bare destination to the renderer: a space, a tab or a line end, and not a
// vertical tab or a form feed, which it keeps in the destination.
bool ends_destination(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A bare destination at s[at]: its length, or no_match; *stop is where the reading of it
// stopped.
std::size_t bare_destination(std::string_view s, std::size_t at, std::size_t* stop) {
  std::size_t i = at;
  std::size_t open = 0;
  std::size_t length = no_match;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size() && ascii_punctuation(s[i + 1])) {
      i += 2;
    } else if (c == '(') {
      if (++open > parenthesis_limit) break;
      ++i;
    } else if (c == ')') {
      if (open == 0) {
        length = i - at;
        break;
      }
      --open;
      ++i;
    } else if (ends_destination(c)) {
      if (i > at) length = i - at;
      break;
    } else {
      ++i;
    }
  }
  *stop = i;
  return length;
}

}  // namespace

bool ascii_punctuation(char c) {
  return c != '\0' && std::strchr("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", c) != nullptr;
}

std::size_t space_chars(std::string_view s, std::size_t at) {
  std::size_t i = at;
  while (i < s.size() && space_char(s[i])) ++i;
  return i - at;
}

std::size_t link_label(std::string_view s, std::size_t at, std::string_view* label) {
  if (at >= s.size() || s[at] != '[') return 0;
  std::size_t i = at + 1;
  std::size_t length = 0;
  while (i < s.size() && s[i] != '[' && s[i] != ']') {
    if (s[i] == '\\') {
      ++i;
      ++length;
      if (i < s.size() && ascii_punctuation(s[i])) {
        ++i;
        ++length;
      }
    } else {
      ++i;
      ++length;
    }
    if (length > label_limit) return 0;
  }
  if (i >= s.size() || s[i] != ']') return 0;
  *label = s.substr(at + 1, i - at - 1);
  return i + 1 - at;
}

std::size_t link_destination(std::string_view s, std::size_t at) {
  if (at < s.size() && s[at] == '<') {
    std::size_t i = at + 1;
    while (i < s.size()) {
      if (s[i] == '>') {
        return i + 1 - at;
      } else if (s[i] == '\\') {
        i += 2;
      } else if (s[i] == '\n' || s[i] == '\r' || s[i] == '<') {
        return no_match;
      } else {
        ++i;
      }
    }
    return no_match;
  }
  std::size_t stop = 0;
  return bare_destination(s, at, &stop);
}

void destination_reader::step(std::size_t limit) {
  // Past the bytes that open, close and escape nothing, a run at a time.
  while (next_ < limit && s_[next_] != '(' && s_[next_] != ')' && s_[next_] != '\\') ++next_;
  if (next_ == limit) return;
  char c = s_[next_];
  if (c == '\\' && next_ + 1 < s_.size() && ascii_punctuation(s_[next_ + 1])) {
    next_ += 2;
    return;
  }
  if (c == '(') {
    open_paren p{none, false};
    // Past the most results kept at once, a "(" asked about later is read on its own.
    if (next_ > 0 && s_[next_ - 1] == ']' && results_.size() < most_results()) {
      p.result = asked_ + results_.size();
      results_.push_back({next_});
    }
    open_[(first_open_ + open_count_) % ring] = p;
    ++open_count_;
    // The "(" 33 deep: a destination after the one parenthesis_limit + 1 below it fails here.
    if (open_count_ > parenthesis_limit + 1) {
      open_paren& below = open_[(first_open_ + open_count_ - parenthesis_limit - 2) % ring];
      if (!below.failed_before) {
        below.failed_before = true;
        if (outcome* o = result(below)) {
          o->at = next_;
          o->fails = true;
        }
      }
    }
    // Those further below have met theirs, and need only be counted.
    if (open_count_ > parenthesis_limit + 2) {
      first_open_ = (first_open_ + 1) % ring;
      --open_count_;
      ++deeper_;
    }
  } else if (c == ')') {
    if (open_count_ > 0) {
      const open_paren& p = open_[(first_open_ + --open_count_) % ring];
      outcome* o = result(p);
      if (o != nullptr && !p.failed_before) o->at = next_;
    } else if (deeper_ > 0) {
      --deeper_;
    }
  }
  ++next_;
}

std::size_t destination_reader::at(std::size_t paren, std::size_t at) {
  if (at < s_.size() && s_[at] == '<') return link_destination(s_, at);
  // Where no destination read before reaches, it is read on its own; where one did, the
  // parentheses are matched from this "(" on, once for all that follow.
  if (paren >= std::max(read_to_, next_)) {
    return bare_destination(s_, at, &read_to_);
  }
  if (next_ <= paren) {
    open_count_ = 0;
    deeper_ = 0;
    asked_ += results_.size();
    results_.clear();
    first_ = 0;
    next_ = paren;
    step(paren + 1);
  }
  // Those asked for are let go, a block at a time.
  while (first_ < results_.size() && results_[first_].paren < paren) ++first_;
  if (first_ >= 1024 && first_ * 2 >= results_.size()) {
    results_.erase(results_.begin(), results_.begin() + static_cast<std::ptrdiff_t>(first_));
    asked_ += first_;
    first_ = 0;
  }
  if (first_ == results_.size() || results_[first_].paren != paren) {
    return link_destination(s_, at);
  }
  if (next_space_ < at) {
    next_space_ = at;
    while (next_space_ < s_.size() && !ends_destination(s_[next_space_])) ++next_space_;
  }
  while (results_[first_].at == none && next_ < next_space_) step(next_space_);
  const outcome& o = results_[first_];
  if (o.at != none && o.at < next_space_) return o.fails ? no_match : o.at - at;
  if (next_space_ == s_.size() || next_space_ == at) return no_match;
  return next_space_ - at;
}

std::size_t link_title(std::string_view s, std::size_t at) {
  if (at >= s.size()) return 0;
  char open = s[at];
  char close = open == '(' ? ')' : open;
  if (open != '"' && open != '\'' && open != '(') return 0;
  // The renderer takes the longest title there is. A backslash may escape the mark after it or
  // stand for itself, so a closing mark with one before it may go on or end the title: the
  // title ends at the first closing mark without one, or else at the last closing mark before
  // a mark it cannot hold, "(" in a title in parentheses.
  std::size_t longest = 0;
  for (std::size_t i = at + 1; i < s.size(); ++i) {
    char c = s[i];
    bool escaped = s[i - 1] == '\\';
    if (c == close) {
      if (!escaped) return i + 1 - at;
      longest = i + 1 - at;
    } else if (open == '(' && c == '(' && !escaped) {
      break;
    }
  }
  return longest;
}

std::size_t link_definition(std::string_view s, std::size_t at, std::string* label,
                            kept_title* kept) {
  std::string_view raw;
  std::size_t i = at + link_label(s, at, &raw);
  if (i == at || raw.empty() || i >= s.size() || s[i] != ':') return 0;
  ++i;
  // Spaces, at most one line end, spaces.
  auto spaces_and_a_line_end = [&](std::size_t j) {
    while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
    if (j < s.size() && (s[j] == '\n' || s[j] == '\r')) {
      j += s[j] == '\r' && j + 1 < s.size() && s[j + 1] == '\n' ? 2 : 1;
      while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
    }
    return j;
  };
  i = spaces_and_a_line_end(i);
  std::size_t dest = link_destination(s, i);
  if (dest == no_match) return 0;
  i += dest;
  std::size_t before_title = i;
  std::size_t j = spaces_and_a_line_end(i);
  std::size_t title = j == before_title ? 0 : link_title(s, j);
  auto line_ends_at = [&](std::size_t k) -> std::size_t {
    while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) ++k;
    if (k >= s.size()) return k;
    if (s[k] == '\r') return k + (k + 1 < s.size() && s[k + 1] == '\n' ? 2 : 1);
    if (s[k] == '\n') return k + 1;
    return no_match;
  };
  std::size_t end = title > 0 ? line_ends_at(j + title) : no_match;
  *kept = {};
  if (end == no_match) {
    end = line_ends_at(before_title);
    if (title > 0) *kept = {j, j + title};
  }
  if (end == no_match) return 0;
  *label = normal_label(raw);
  if (label->empty()) return 0;
  return end - at;
}

}  // namespace fnrenum::markdown
