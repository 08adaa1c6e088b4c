/*
 * Reads Content-Length framed messages from a byte stream and writes them to a sink. Reading keeps
 * a fixed order: next() parses a header out of buf_, refill() then exposes the body as successive
 * spans of that buffer from at_ to limit_, and end_body() drains the rest before next() may run
 * again. Bytes beyond the body stay in buf_ from pos_ on and begin the next header. Input that
 * fails inside a body looks like the body's end until end_body() reports it.
 */
#include "transport.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "line_index.h"
#include "scan.h"

namespace fnrenum::lsp {

namespace {

constexpr std::size_t chunk = 64 * 1024;

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The value of a run of at most 12 decimal digits.
std::optional<std::uint64_t> decimal(std::string_view s) {
  // Twelve digits cannot overflow 64 bits. Leading zeros count towards the limit: "000000000005"
  // gives 5, and one more zero gives nothing.
  if (s.empty() || s.size() > 12) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    if (!is_digit(c)) return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

}  // namespace

long fd_input::read(char* buf, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(fd_, buf, n);
    if (got >= 0 || errno != EINTR) return static_cast<long>(got);
  }
}

bool fd_input::ready() {
  pollfd p = {fd_, POLLIN, 0};
  // The zero timeout makes this a check that never waits; a hang-up or an error counts as ready
  // too, since poll() reports those unasked.
  return ::poll(&p, 1, 0) > 0;
}

bool message_reader::fill() {
  // A consumed prefix is erased only once it exceeds a chunk, so that small messages do not each
  // shift the buffer. Pointers into buf_ are stale after this call.
  if (pos_ > 0 && pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  } else if (pos_ > chunk) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  std::size_t old = buf_.size();
  buf_.resize(old + chunk);
  long got = in_.read(&buf_[old], chunk);
  errno_ = got < 0 ? errno : 0;
  buf_.resize(old + static_cast<std::size_t>(got > 0 ? got : 0));
  return got > 0;
}

read_result message_reader::header_error(std::string why) {
  return {read_result::broken, "unreadable message header: " + why};
}

read_result message_reader::next() {
  // The header: lines up to a blank one, each ending in "\r\n" (a bare "\n" is taken too).
  // Offsets are kept from pos_, which filling the buffer may move.
  std::size_t line = 0;
  std::uint64_t length = 0;
  bool have_length = false;
  for (;;) {
    std::size_t lf = buf_.find('\n', pos_ + line);
    if (lf == std::string::npos) {
      if (buf_.size() - pos_ > max_header) return header_error("more than 64 KiB of headers");
      if (fill()) continue;
      if (errno_ != 0) {
        return {read_result::broken, std::string("read error: ") + std::strerror(errno_)};
      }
      // The end is clean only when no byte of a further header has arrived.
      if (pos_ == buf_.size()) return {read_result::end, ""};
      return {read_result::broken, "the input ended inside a message header"};
    }
    std::string_view text(buf_.data() + pos_ + line, lf - pos_ - line);
    line = lf + 1 - pos_;
    if (line > max_header) return header_error("more than 64 KiB of headers");
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.empty()) break;
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return header_error("a line without a colon");
    if (!same_name(trimmed(text.substr(0, colon), " \t\r"), "Content-Length")) continue;
    std::optional<std::uint64_t> value = decimal(trimmed(text.substr(colon + 1), " \t\r"));
    if (!value) return header_error("Content-Length is not a length");
    if (*value > max_body) return header_error("Content-Length is over 1 GiB");
    // A repeated Content-Length replaces the earlier one.
    length = *value;
    have_length = true;
  }
  if (!have_length) return header_error("no Content-Length");
  pos_ += line;
  begin_body(length);
  return {read_result::message, ""};
}

void message_reader::begin_body(std::uint64_t length) {
  body_left_ = length;
  body_cut_ = false;
  // A null at_ tells refill() that there is no earlier span, so pos_, now just past the header, is
  // kept.
  at_ = limit_ = nullptr;
  backslashes_ = 0;
  refill();
}

namespace {

// The backslashes that end [begin, end), with `before` of them just before begin.
std::uint64_t trailing_backslashes(const char* begin, const char* end, std::uint64_t before) {
  const char* p = end;
  while (p != begin && p[-1] == '\\') --p;
  // Only a span made wholly of backslashes joins the run before it: with `before` 1, two
  // backslashes give 3, but an "x" and two backslashes give 2.
  return static_cast<std::uint64_t>(end - p) + (p == begin ? before : 0);
}

}  // namespace

bool message_reader::in_escape() const {
  return at_ != nullptr && trailing_backslashes(span_, at_, backslashes_) % 2 == 1;
}

void message_reader::push_front(std::string_view bytes) {
  // The insert may reallocate buf_, so positions are held as offsets across it. body_left_ stays
  // as it is, because the new bytes go straight into the readable span.
  std::size_t at = static_cast<std::size_t>(at_ - buf_.data());
  std::size_t limit = static_cast<std::size_t>(limit_ - buf_.data());
  buf_.insert(at, bytes.data(), bytes.size());
  at_ = span_ = buf_.data() + at;
  limit_ = buf_.data() + limit + bytes.size();
  pos_ += bytes.size();
  backslashes_ = 0;
}

void message_reader::refill() {
  if (at_ != nullptr) {
    backslashes_ = trailing_backslashes(span_, at_, backslashes_);
    pos_ = static_cast<std::size_t>(at_ - buf_.data());
  }
  if (body_left_ > 0 && pos_ == buf_.size() && !fill()) body_cut_ = true;
  // With 100 bytes left and 30 buffered, the span is 30 and 70 remain; with 500 buffered, it is
  // 100 and the other 400 belong to later messages.
  std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(body_left_, buf_.size() - pos_));
  body_left_ -= n;
  at_ = span_ = buf_.data() + pos_;
  limit_ = at_ + n;
  pos_ += n;
}

read_result message_reader::end_body() {
  // The span at at_ is already taken from the buffer; what is left is read and dropped.
  while (at_ != limit_) {
    at_ = limit_;
    refill();
  }
  at_ = limit_ = nullptr;
  if (body_cut_) {
    if (errno_ != 0)
      return {read_result::broken, std::string("read error: ") + std::strerror(errno_)};
    return {read_result::broken, "the input ended inside a message"};
  }
  return {read_result::message, ""};
}

int message_writer::write(std::string_view body) {
  return write({body});
}

int message_writer::write(std::initializer_list<std::string_view> parts) {
  std::size_t length = 0;
  for (std::string_view p : parts) length += p.size();
  std::string header = "Content-Length: " + std::to_string(length) + "\r\n\r\n";
  int err = out_.write(header.data(), header.size());
  for (std::string_view p : parts) {
    // After a failed write the remaining parts are skipped, so the sink may hold an incomplete
    // message.
    if (err == 0) err = out_.write(p.data(), p.size());
  }
  return err;
}

}  // namespace fnrenum::lsp
