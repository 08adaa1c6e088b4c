// Random Markdown made for the footnote reader's worst cases: references and definitions
// among code spans and fences, indented code, HTML, block quotes, lists, tables, links,
// escapes, every line end, tabs and text beyond ASCII.
#ifndef FNRENUM_TESTS_RANDOM_MARKDOWN_H
#define FNRENUM_TESTS_RANDOM_MARKDOWN_H

#include <cstdint>
#include <string>

namespace fnrenum::testing {

std::string random_markdown(std::uint32_t seed);

}  // namespace fnrenum::testing

#endif
