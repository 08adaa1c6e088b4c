// The HTML that CommonMark passes through: tags, comments, processing instructions,
// declarations and CDATA sections, inline or opening an HTML block, and the autolinks that
// share their "<".
#ifndef FNRENUM_MARKDOWN_HTML_H
#define FNRENUM_MARKDOWN_HTML_H

#include <cstddef>
#include <string_view>

namespace fnrenum::markdown {

// What a paragraph's reading has found missing from a place to its end: once no "?>" follows
// one "<?", none follows a later one, and so for comments, declarations and CDATA.
struct html_memory {
  bool no_comment_end = false;
  bool no_instruction_end = false;
  bool no_declaration_end = false;
  bool no_cdata_end = false;
};

// The length of the raw HTML or autolink that starts with the "<" at s[at], or 0.
std::size_t inline_html(std::string_view s, std::size_t at, html_memory* memory);

// The kind of HTML block (1 to 7) that a line opens with the "<" at line[at], or 0. Kind 7
// cannot interrupt a paragraph, so it is looked for only when `seven` is set.
int html_block_start(std::string_view line, std::size_t at, bool seven);
// Whether a line of an HTML block of kind 1 to 5 ends it.
bool html_block_ends(int kind, std::string_view line);

}  // namespace fnrenum::markdown

#endif
