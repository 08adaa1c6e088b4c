// What a reader sees: the HTML that cmark-gfm, with its footnotes extension, renders from a
// Markdown text, and what the reader's notes say it should show.
#ifndef FNRENUM_TESTS_RENDERER_H
#define FNRENUM_TESTS_RENDERER_H

#include <string>
#include <string_view>
#include <vector>

namespace fnrenum::testing {

std::string rendered(std::string_view markdown);
// The HTML with the footnotes' ids, and the links to them, each written "fn".
std::string without_note_ids(const std::string& html);

// The footnotes of the HTML: each reference as "LABEL=N" in the order the page holds them,
// then "|", then the label of each rendered note in order.
std::string rendered_notes(const std::string& html);
// The same, from the reader: what the page should hold.
std::string read_notes(std::string_view markdown);

// The page without its notes: the body before the footnotes, each reference taken out.
std::string page_body(const std::string& html);
// The notes the page lists, each as it shows, without its id, its links back or the references
// in it.
std::vector<std::string> listed_notes(const std::string& html);

}  // namespace fnrenum::testing

#endif
