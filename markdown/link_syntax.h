// The parts of links that decide what a bracket is: labels, destinations and titles, as the
// inline parser and the link reference definitions read them.
#ifndef FNRENUM_MARKDOWN_LINK_SYNTAX_H
#define FNRENUM_MARKDOWN_LINK_SYNTAX_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fnrenum::markdown {

inline constexpr std::size_t no_match = std::string_view::npos;
// The most unbalanced parentheses a bare destination may hold.
inline constexpr std::size_t parenthesis_limit = 32;

bool ascii_punctuation(char c);
// The length of the spaces, tabs and line ends at s[at].
std::size_t space_chars(std::string_view s, std::size_t at);
// "[label]" at s[at]: its length, and the label between the brackets; 0 when none.
std::size_t link_label(std::string_view s, std::size_t at, std::string_view* label);
// A destination at s[at], "<…>" or bare: its length (which may be 0), or no_match.
std::size_t link_destination(std::string_view s, std::size_t at);
// The destinations of the links an inline text may hold, each read where a "](" stands, in
// the text's order: what link_destination gives for each, with the text's parentheses matched
// once for all of them. A bare destination ends at the ")" that closes the "(" before it, at a
// space, or fails at the 33rd parenthesis it leaves open; read from every "](" of a run, it
// would read up to 32 of the ones after, again at each.
class destination_reader {
 public:
  explicit destination_reader(std::string_view s) : s_(s) {}
  // The destination at s[at], which follows the "(" at s[paren] and spaces: its length, or
  // no_match. Asked for in increasing order of paren, each "(" following a "]".
  std::size_t at(std::size_t paren, std::size_t at);

 private:
  // A "(" not yet closed, of the last ones opened.
  struct open_paren {
    std::size_t result;  // its place among the results, or none
    bool failed_before;  // a "(" 33 deep past it is found
  };
  // What a destination after a "(" that follows "]" meets first: the ")" that closes that
  // "(", or the 33rd "(" left open after it.
  struct outcome {
    std::size_t paren;
    std::size_t at = none;
    bool fails = false;
  };
  static constexpr std::size_t none = SIZE_MAX;
  // The results kept at once at most: matching from one "(" may read the rest of the text.
  std::size_t most_results() const { return std::max<std::size_t>(4096, s_.size() / 32); }

  // Reads on to the next parenthesis or escape before `limit`, and past it.
  void step(std::size_t limit);
  outcome* result(const open_paren& p) {
    return p.result != none && p.result >= asked_ ? &results_[p.result - asked_] : nullptr;
  }

  std::string_view s_;
  std::size_t read_to_ = 0;     // where the last destination read on its own stopped
  std::size_t next_ = 0;        // the next byte to match parentheses at
  std::size_t next_space_ = 0;  // the first end of a bare destination at or after the last asked
  // The last parenthesis_limit + 2 "(" open, the newest last, in a ring.
  static constexpr std::size_t ring = 64;
  std::array<open_paren, ring> open_{};
  std::size_t first_open_ = 0;
  std::size_t open_count_ = 0;
  std::size_t deeper_ = 0;        // how many more are open below them
  std::vector<outcome> results_;  // of each "(" after "]" matched from, in order
  std::size_t asked_ = 0;         // how many before them were let go
  std::size_t first_ = 0;         // the first of them not yet asked for
};

// A title at s[at], "…", '…' or (…): its length, or 0.
std::size_t link_title(std::string_view s, std::size_t at);
// Bytes [from, to) of s: a title that a link reference definition ends before, as the rest of
// its line is no part of the definition, and that the renderer still gives the link. That text
// is read again as the paragraph's, so it shows twice. Empty when none.
struct kept_title {
  std::size_t from = 0;
  std::size_t to = 0;
};

// A link reference definition at s[at], to the end of its line: its length, with its label
// as the renderer looks it up, or 0.
std::size_t link_definition(std::string_view s, std::size_t at, std::string* label,
                            kept_title* kept);

}  // namespace fnrenum::markdown

#endif
