#include "engine.h"

#include <cstring>

#include "scan.h"

namespace fnrenum {

namespace {

constexpr std::uint64_t no_section = UINT64_MAX;

const char* find_byte(const char* p, const char* end, char c) {
  return static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
}

}  // namespace

// The first read: finds the marker line, then records every definition line of the footnote
// section in the numbering table.
struct engine::first_pass {
  explicit first_pass(ref_map& table) : ref_map_(table) {}

  // Takes the next block of the file.
  void take(const char* p, const char* end) {
    const char* b = p;
    if (section_start_ == no_section) p = body(p, end);
    if (p != end) section(p, end);
    offset_ += static_cast<std::uint64_t>(end - b);
  }

  // Called at end of input.
  void finish() {
    // A marker that is the file's last line, without a line feed, opens an empty section.
    if (section_start_ == no_section && matched_ == static_cast<int>(marker_size)) {
      section_start_ = offset_;
    }
  }

  std::uint64_t size() const { return offset_; }
  std::uint64_t section_start() const { return section_start_; }

 private:
  // Looks for the marker line; returns where the footnote section starts, or end.
  const char* body(const char* b, const char* end) {
    const char* p = b;
    while (p != end) {
      if (matched_ >= 0) {
        while (p != end && matched_ < static_cast<int>(marker_size)) {
          if (*p != marker[matched_]) {
            matched_ = -1;
            break;
          }
          ++p, ++matched_;
        }
        if (p == end) break;
        if (matched_ == static_cast<int>(marker_size)) {
          matched_ = -1;
          if (*p == '\n') {
            ++p;
            line_ += count_line_feeds(b, p);
            section_start_ = offset_ + static_cast<std::uint64_t>(p - b);
            return p;
          }
        }
        continue;
      }
      const char* q = find_byte(p, end, '@');
      if (q == nullptr) break;
      bool line_start = q == b ? after_line_feed_ : q[-1] == '\n';
      p = q;
      if (line_start) {
        matched_ = 0;
      } else {
        ++p;
      }
    }
    after_line_feed_ = end[-1] == '\n';
    line_ += count_line_feeds(b, end);
    return end;
  }

  void section(const char* p, const char* end) {
    while (p != end) {
      switch (state_) {
        case line_start:
          if (*p == '[') {
            run_.reset();
            state_ = digits;
            ++p;
          } else {
            state_ = rest_of_line;
          }
          break;
        case digits:
          p = run_.feed(p, end);
          if (p == end) return;
          if (*p == ']' && run_.converts()) define(static_cast<std::uint32_t>(run_.value()));
          state_ = rest_of_line;
          break;
        case rest_of_line: {
          const char* q = find_byte(p, end, '\n');
          if (q == nullptr) return;
          ++line_;
          p = q + 1;
          state_ = line_start;
          break;
        }
      }
    }
  }

  void define(std::uint32_t n) {
    ref_map_.define(n, next_number_, line_);
    ++next_number_;
  }

  ref_map& ref_map_;
  std::uint64_t offset_ = 0;
  std::uint64_t line_ = 1;
  std::uint64_t next_number_ = 1;
  std::uint64_t section_start_ = no_section;
  // Marker bytes matched at the start of the current line; -1 when it cannot be the marker.
  int matched_ = 0;
  bool after_line_feed_ = true;
  enum { line_start, digits, rest_of_line } state_ = line_start;
  digit_run run_;
};

// The second read: copies the file to the sink with every reference rewritten.
struct engine::second_pass {
  second_pass(const ref_map& table, sink& out) : ref_map_(table), out_(out) {}

  // Takes the next block of the file. Returns 0 or the sink's errno value.
  int take(const char* p, const char* end) {
    last_ = end[-1];
    if (pending_) {
      p = run_.feed(p, end);
      if (p == end) return 0;
      pending_ = false;
      int err;
      if (*p == ']' && run_.converts()) {
        err = write_reference();
        ++p;
      } else {
        err = run_.write_as_written(out_);
      }
      if (err != 0) return err;
    }
    const char* span = p;
    while (p != end) {
      const char* q = find_byte(p, end, '[');
      if (q == nullptr) break;
      run_.reset();
      const char* r = run_.feed(q + 1, end);
      if (r == end) {
        pending_ = true;
        return write(span, q);
      }
      if (*r == ']' && run_.converts()) {
        if (int err = write(span, q)) return err;
        if (int err = write_reference()) return err;
        span = r + 1;
        p = r + 1;
      } else {
        p = r;
      }
    }
    return write(span, end);
  }

  // Called at end of input. Returns 0 or the sink's errno value.
  int finish(std::uint64_t size) {
    if (pending_) {
      pending_ = false;
      if (int err = run_.write_as_written(out_)) return err;
    }
    if (size > 0 && last_ != '\n') return out_.write("\n", 1);
    return 0;
  }

 private:
  int write(const char* p, const char* end) {
    return p == end ? 0 : out_.write(p, static_cast<std::size_t>(end - p));
  }

  int write_reference() {
    std::uint64_t n = run_.value();
    std::uint64_t m = ref_map_.number_of(static_cast<std::uint32_t>(n));
    char buf[decimal_room + 2];
    buf[0] = '[';
    std::size_t len = 1 + format_decimal(m != 0 ? m : n, buf + 1);
    buf[len++] = ']';
    return out_.write(buf, len);
  }

  const ref_map& ref_map_;
  sink& out_;
  digit_run run_;
  bool pending_ = false;
  char last_ = '\n';
};

engine::engine(std::size_t block_size) : block_(block_size == 0 ? 1 : block_size) {}

outcome engine::renumber(source& in, sink& out) {
  ref_map_.clear();
  first_pass first(ref_map_);
  for (;;) {
    long n = in.read(block_.data(), block_.size());
    if (n < 0) return {outcome::read_failed, static_cast<int>(-n)};
    if (n == 0) break;
    first.take(block_.data(), block_.data() + n);
  }
  first.finish();

  if (int err = in.rewind()) return {outcome::read_failed, err};

  // The second read stops where the first ended, so a file that grows meanwhile cannot make it
  // run on without end.
  second_pass second(ref_map_, out);
  std::uint64_t left = first.size();
  while (left > 0) {
    std::size_t want = block_.size() < left ? block_.size() : static_cast<std::size_t>(left);
    long n = in.read(block_.data(), want);
    if (n < 0) return {outcome::read_failed, static_cast<int>(-n)};
    if (n == 0) break;
    left -= static_cast<std::uint64_t>(n);
    if (int err = second.take(block_.data(), block_.data() + n)) {
      return {outcome::write_failed, err};
    }
  }
  if (int err = second.finish(first.size() - left)) return {outcome::write_failed, err};
  return {};
}

}  // namespace fnrenum
