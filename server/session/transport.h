// The protocol's framing: messages as "Content-Length: N" headers, a blank line and N bytes of
// body, read from a byte stream and written to another.
#ifndef FNRENUM_LSP_TRANSPORT_H
#define FNRENUM_LSP_TRANSPORT_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

#include "io.h"

namespace fnrenum::lsp {

// Where messages come from.
class byte_input {
 public:
  virtual ~byte_input() = default;
  // Reads up to n bytes into buf: the count, 0 at end of input, or -1 with errno set.
  virtual long read(char* buf, std::size_t n) = 0;
  // True when a read would not wait.
  virtual bool ready() = 0;
};

class fd_input : public byte_input {
 public:
  explicit fd_input(int fd) : fd_(fd) {}
  long read(char* buf, std::size_t n) override;
  bool ready() override;

 private:
  int fd_;
};

struct read_result {
  enum kind {
    message,
    end,     // the input ended between messages
    broken,  // it cannot be read on: `error` says why
  };
  kind what;
  std::string error;
};

class message_reader {
 public:
  static constexpr std::uint64_t max_body = std::uint64_t{1} << 30;
  static constexpr std::size_t max_header = 64 * 1024;

  explicit message_reader(byte_input& in) : in_(in) {}

  // Reads the next message's header. Its body is then read a byte at a time from body_begin()
  // to body_end(), straight from the input, so that a large body is never held whole, and
  // end_body() skips what was not read.
  read_result next();

  // Walks the body of the message that next() found.
  class body_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    body_iterator() = default;
    explicit body_iterator(message_reader* r) : r_(r) {}
    const char& operator*() const { return *r_->at_; }
    body_iterator& operator++() {
      if (++r_->at_ == r_->limit_) r_->refill();
      return *this;
    }
    // Only whether both are at the body's end is compared: there is one body at a time.
    bool operator==(const body_iterator& o) const { return done() == o.done(); }
    bool operator!=(const body_iterator& o) const { return done() != o.done(); }

   private:
    bool done() const { return r_ == nullptr || r_->at_ == r_->limit_; }
    message_reader* r_ = nullptr;
  };
  body_iterator body_begin() { return body_iterator(this); }
  body_iterator body_end() { return body_iterator(); }

  // Skips the rest of the body: broken when the input ended inside it.
  read_result end_body();

  // True when the bytes of the body read so far end with an odd run of backslashes: inside a
  // JSON string, the next byte is escaped.
  bool in_escape() const;
  // Makes `bytes` the next bytes of the body, before the rest of it.
  void push_front(std::string_view bytes);

  // True when the next message, or the start of it, can be read without waiting.
  bool pending() { return pos_ < buf_.size() || in_.ready(); }

 private:
  // Reads more into the buffer; false at end of input or on an error, with errno_ set then.
  bool fill();
  // Makes the next bytes of the body readable at at_, up to limit_; none at its end.
  void refill();
  // Starts reading a body of `length` bytes at pos_.
  void begin_body(std::uint64_t length);
  read_result header_error(std::string why);

  byte_input& in_;
  std::string buf_;
  std::size_t pos_ = 0;  // the first byte of buf_ not yet taken
  int errno_ = 0;
  // The body being read: what of it is not yet in the buffer's readable span, that span, and
  // whether the input ended (or failed) before the body did.
  std::uint64_t body_left_ = 0;
  const char* at_ = nullptr;
  const char* limit_ = nullptr;
  bool body_cut_ = false;
  // Where the readable span starts, and the backslashes that ended the spans before it.
  const char* span_ = nullptr;
  std::uint64_t backslashes_ = 0;
};

// Writes messages, each framed whole, to a sink: standard output (fd_sink) or a test's own.
class message_writer {
 public:
  explicit message_writer(sink& out) : out_(out) {}
  // Returns 0 or an errno value.
  int write(std::string_view body);
  // A body written in parts, as one message: a large result is not copied into its response.
  int write(std::initializer_list<std::string_view> parts);

 private:
  sink& out_;
};

}  // namespace fnrenum::lsp

#endif
