// The Markdown reader against cmark-gfm on any text: the notes it finds are those the page
// shows, and where renumbering is safe the page it renders is the page as it was but for the
// notes' ids.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "notes.h"
#include "reading.h"
#include "renderer.h"

namespace {

// Whether the bytes are UTF-8, as RFC 3629 has it: no overlong forms, no surrogates, nothing
// past U+10FFFF. The renderer replaces any that are not before it reads a line, and may take the
// bytes after them with them.
bool valid_utf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || (n == 2 && b < 0xC2) || b > 0xF4 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    auto second = static_cast<unsigned char>(n > 1 ? s[i + 1] : 0);
    if ((b == 0xE0 && second < 0xA0) || (b == 0xED && second >= 0xA0) ||
        (b == 0xF0 && second < 0x90) || (b == 0xF4 && second >= 0x90)) {
      return false;
    }
    i += n;
  }
  return true;
}

std::vector<std::uint64_t> sorted(std::vector<std::uint64_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

bool same_notes(const fnrenum::markdown::reading& a, const fnrenum::markdown::reading& b) {
  auto same_reference = [](const fnrenum::markdown::note_reference& x,
                           const fnrenum::markdown::note_reference& y) {
    return x.open == y.open && x.length == y.length && x.one_line == y.one_line;
  };
  auto same_definition = [](const fnrenum::markdown::note_definition& x,
                            const fnrenum::markdown::note_definition& y) {
    return x.open == y.open && x.close == y.close && x.line == y.line && x.end == y.end;
  };
  return std::equal(a.references.begin(), a.references.end(), b.references.begin(),
                    b.references.end(), same_reference) &&
         std::equal(a.definitions.begin(), a.definitions.end(), b.definitions.begin(),
                    b.definitions.end(), same_definition) &&
         sorted(a.caret_links) == sorted(b.caret_links) &&
         sorted(a.spaced_caret_links) == sorted(b.spaced_caret_links) &&
         std::equal(
             a.kept_titles.begin(), a.kept_titles.end(), b.kept_titles.begin(), b.kept_titles.end(),
             [](const fnrenum::markdown::text_span& x, const fnrenum::markdown::text_span& y) {
               return x.from == y.from && x.to == y.to;
             });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // The renderer reads a NUL, or bytes that are not UTF-8, as U+FFFD, and a reference that
  // spans lines by its columns: such texts are left out here.
  if (text.find('\0') != std::string::npos || !valid_utf8(text)) return 0;
  using namespace fnrenum;
  // The notes alone, as the server reads a text at each keystroke; and the same notes where
  // the text is read for its places too, as the actions read it.
  markdown::reading r, placed;
  markdown::read(text, &r, markdown::depth::notes);
  markdown::read(text, &placed, markdown::depth::places);
  if (!same_notes(r, placed)) std::abort();
  markdown::notes n;
  markdown::resolve(text, r, &n);
  for (const markdown::note_reference& ref : r.references) {
    if (!ref.one_line) return 0;
    if (ref.close() >= text.size() || text[ref.open] != '[' || text[ref.close()] != ']')
      std::abort();
  }
  std::string html = testing::rendered(text);
  if (testing::read_notes(text) != testing::rendered_notes(html)) std::abort();
  if (!n.renumbering_safe()) return 0;
  std::vector<markdown::label_edit> edits = markdown::renumbering(text, r, n);
  std::uint64_t at = 0;
  for (const markdown::label_edit& e : edits) {
    if (e.from < at || e.to > text.size()) std::abort();
    at = e.to;
  }
  std::string after = markdown::applied(text, edits);
  if (testing::without_note_ids(testing::rendered(after)) != testing::without_note_ids(html)) {
    std::abort();
  }
  return 0;
}
