/*
 * Appends strings and numbers to the output as JSON, each first calling separate, which writes a
 * comma unless the value is the first at its level or follows a key.
 */
#include "json_writer.h"

#include <charconv>
#include <cstdio>

namespace fnrenum::lsp {

void json_writer::string(std::string_view s) {
  separate();
  out_ += '"';
  std::size_t run = 0;  // the start of the bytes not yet copied
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Unsigned, so that UTF-8 bytes from 0x80 up compare above 0x20 and are copied as they are.
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out_.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\t':
        out_ += "\\t";
        break;
      default: {
        char u[8];
        std::snprintf(u, sizeof u, "\\u%04x", c);
        out_ += u;
      }
    }
  }
  // Copies what follows the last escape, or the whole string if there was none.
  out_.append(s.data() + run, s.size() - run);
  out_ += '"';
}

void json_writer::number(std::uint64_t n) {
  separate();
  // The longest 64-bit integer takes 20 characters, sign included.
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}

void json_writer::number(std::int64_t n) {
  separate();
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}

void json_writer::number(double d) {
  separate();
  char buf[32];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, d).ptr);
}

}  // namespace fnrenum::lsp
