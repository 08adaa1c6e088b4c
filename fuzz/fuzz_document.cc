// The document model against a plain string: random incremental edits, in either encoding and
// with positions out of range among them, applied to both; after each, the texts, the line
// counts, the line starts and the offsets of a few positions must agree.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "document.h"
#include "plain_text.h"

namespace {

using namespace fnrenum::lsp;

// Text is made of pieces, so that it stays valid UTF-8 and is rich in line ends.
const char* const pieces[] = {"a", "\n", "\r", "\r\n",         "\xc3\xa9", "\xf0\x9d\x84\x9e",
                              "[", "7",  "]",  "\xe2\x80\x94", " ",        "\n\n"};
constexpr std::size_t piece_count = sizeof pieces / sizeof pieces[0];

struct bytes {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t next() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  std::string text(std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) s += pieces[next() % piece_count];
    return s;
  }
};

[[noreturn]] void differ(const char* what) {
  std::fprintf(stderr, "document model and plain string differ: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  bytes in{data, size};
  std::string plain = in.text(in.next());
  document doc(plain, 0);
  while (in.n > 0) {
    encoding enc = in.next() % 2 ? encoding::utf8 : encoding::utf16;
    std::uint64_t lines = plain_line_starts(plain).size();
    auto position = [&]() -> text_position {
      std::uint8_t l = in.next(), c = in.next();
      // Mostly inside the text, sometimes past its last line or far past a line's end.
      std::uint64_t line = l < 240 ? l % (lines + 1) : lines + l;
      std::uint64_t character = c < 200 ? c % 8 : c * 1000u;
      return {line, character};
    };
    text_position a = position(), b = position();
    std::string text = in.text(in.next() % 6);
    bool whole = in.next() % 16 == 0;
    std::vector<text_change> changes = {{whole, {a, b}, text}};
    change_result r = doc.apply(changes, enc);
    if (whole) {
      plain = text;
    } else {
      offset_result from = plain_offset(plain, a, enc), to = plain_offset(plain, b, enc);
      bool reversed = b.line < a.line || (b.line == a.line && b.character < a.character);
      position_error expected = reversed                             ? position_error::reversed
                                : from.error != position_error::none ? from.error
                                                                     : to.error;
      if (r.error != expected) differ("refusal");
      if (r.error == position_error::none) {
        if (r.clamped != (from.clamped || to.clamped)) differ("clamping");
        plain.replace(from.offset, to.offset - from.offset, text);
      }
    }
    if (doc.text() != plain) differ("text");
    std::vector<std::uint64_t> starts = plain_line_starts(plain);
    if (doc.lines() != starts.size()) differ("line count");
    for (std::uint64_t l = 0; l < starts.size(); l += 1 + in.next() % 8) {
      if (doc.line_start(l) != starts[l]) differ("line start");
    }
    for (int i = 0; i < 2; ++i) {
      text_position p = position();
      offset_result got = doc.offset_of(p, enc), want = plain_offset(plain, p, enc);
      if (got.error != want.error || (want.error == position_error::none &&
                                      (got.offset != want.offset || got.clamped != want.clamped))) {
        differ("offset of a position");
      }
    }
  }
  return 0;
}
