// The parts of links that decide what a bracket is: labels, destinations and titles, as the
// inline parser and the link reference definitions read them.
#ifndef FNRENUM_MARKDOWN_LINK_SYNTAX_H
#define FNRENUM_MARKDOWN_LINK_SYNTAX_H

#include <cstddef>
#include <string>
#include <string_view>

namespace fnrenum::markdown {

inline constexpr std::size_t no_match = std::string_view::npos;

bool ascii_punctuation(char c);
// The length of the spaces, tabs and line ends at s[at].
std::size_t space_chars(std::string_view s, std::size_t at);
// "[label]" at s[at]: its length, and the label between the brackets; 0 when none.
std::size_t link_label(std::string_view s, std::size_t at, std::string_view* label);
// A destination at s[at], "<…>" or bare: its length (which may be 0), or no_match.
std::size_t link_destination(std::string_view s, std::size_t at);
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
