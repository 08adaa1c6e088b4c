// The protocol's framing: messages as "Content-Length: N" headers, a blank line and N bytes of
// body, read from a byte stream and written to a descriptor.
#ifndef FNRENUM_LSP_TRANSPORT_H
#define FNRENUM_LSP_TRANSPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

  // Reads the next message's body into *body.
  read_result next(std::string* body);
  // True when the next message, or the start of it, can be read without waiting.
  bool pending() { return pos_ < buf_.size() || in_.ready(); }

 private:
  // Reads more into the buffer; false at end of input or on an error, with errno_ set then.
  bool fill();
  read_result header_error(std::string why);

  byte_input& in_;
  std::string buf_;
  std::size_t pos_ = 0;  // the first byte of buf_ not yet taken
  int errno_ = 0;
};

// Writes messages to a descriptor, whole, however the writes are cut short.
class message_writer {
 public:
  explicit message_writer(int fd) : fd_(fd) {}
  // Returns 0 or an errno value.
  int write(std::string_view body);

 private:
  int fd_;
};

}  // namespace fnrenum::lsp

#endif
