// Writes JSON text straight into a string: every message the server sends is written this way.
// No tree of values is built, and strings are copied in runs between the bytes that need
// escaping, so a result that lists hundreds of notes or edits costs little more than its text.
#ifndef FNRENUM_LSP_JSON_WRITER_H
#define FNRENUM_LSP_JSON_WRITER_H

#include <cstdint>
#include <string>
#include <string_view>

namespace fnrenum::lsp {

class json_writer {
 public:
  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  // The member name that the next value belongs to.
  void key(std::string_view name) {
    string(name);
    out_ += ':';
    first_ = true;
  }

  // A string of UTF-8 text.
  void string(std::string_view s);
  void number(std::uint64_t n);
  void number(std::int64_t n);
  // A finite number.
  void number(double d);
  void boolean(bool b) { value(b ? "true" : "false"); }
  void null() { value("null"); }
  // A value already written as JSON by another writer.
  void raw(std::string_view text) { value(text); }

  // Shorthands for members.
  template <typename T>
  void member(std::string_view name, const T& v) {
    key(name);
    put(v);
  }

  std::string take() { return std::move(out_); }

  // Room for `bytes` more, made once: a long answer grows in place, not by copies, and the
  // pages of the room it does not fill are never touched.
  void make_room(std::size_t bytes) { out_.reserve(out_.size() + bytes); }

 private:
  void separate() {
    if (!first_) out_ += ',';
    first_ = false;
  }
  void open(char c) {
    separate();
    out_ += c;
    first_ = true;
  }
  void close(char c) {
    out_ += c;
    first_ = false;
  }
  void value(std::string_view text) {
    separate();
    out_.append(text.data(), text.size());
  }
  void put(std::string_view s) { string(s); }
  void put(const std::string& s) { string(s); }
  void put(const char* s) { string(s); }
  void put(std::uint64_t n) { number(n); }
  void put(std::int64_t n) { number(n); }
  void put(std::uint32_t n) { number(std::uint64_t{n}); }
  void put(int n) { number(std::int64_t{n}); }
  void put(bool b) { boolean(b); }

  std::string out_;
  bool first_ = true;  // no value yet at this level, or one is due after a key
};

}  // namespace fnrenum::lsp

#endif
