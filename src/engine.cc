#include "engine.h"

#include <algorithm>
#include <cstring>

#include "out_buffer.h"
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
    enter();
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
    byte_scanner line_feeds(p, end, '\n');
    while (p != end) {
      switch (state_) {
        case line_start:
          if (*p == '[' && end - p >= 10) {
            std::uint32_t n;
            unsigned digits = short_digits(p + 1, &n);
            if (digits < 8) {
              if (digits > 0 && p[1 + digits] == ']') define(n);
              p += 1 + digits;
              state_ = rest_of_line;
              break;
            }
          }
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
          // Digits and brackets are no line feeds, so the scanner is never behind p here.
          const char* q = line_feeds.next();
          if (q == nullptr) return;
          ++line_;
          p = q + 1;
          state_ = line_start;
          break;
        }
      }
    }
  }

  // Definitions are entered a batch at a time, their slots fetched ahead.
  void define(std::uint32_t n) {
    ref_map_.prefetch(n);
    defs_[queued_++] = {n, line_};
    if (queued_ == batch) enter();
  }

  void enter() {
    for (std::size_t i = 0; i < queued_; ++i) {
      ref_map_.define(defs_[i].number, next_number_, defs_[i].line);
      ++next_number_;
    }
    queued_ = 0;
  }

  struct definition {
    std::uint32_t number;
    std::uint64_t line;
  };
  static constexpr std::size_t batch = 32;

  ref_map& ref_map_;
  definition defs_[batch];
  std::size_t queued_ = 0;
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
  second_pass(const ref_map& table, out_buffer& out) : ref_map_(table), out_(out) {}

  // Takes the next block of the file. Returns 0 or the sink's errno value.
  int take(const char* p, const char* end) {
    last_ = end[-1];
    if (pending_) {
      p = run_.feed(p, end);
      if (p == end) return 0;
      pending_ = false;
      int err;
      if (*p == ']' && run_.converts()) {
        err = write_reference(static_cast<std::uint32_t>(run_.value()));
        ++p;
      } else {
        err = run_.write_as_written(out_);
      }
      if (err != 0) return err;
    }
    // References are found ahead of the one being written and their table slots fetched when
    // found, so that a large table's memory latency overlaps the work on `batch` references.
    const char* span = p;
    const char* cut = nullptr;  // a candidate that runs past the block, if any
    std::size_t have = 0;
    bool scanned = false;
    // Digit runs hold no bracket, so every bracket after the last one taken is still ahead.
    byte_scanner brackets(p, end, '[');
    for (;;) {
      while (!scanned && have < 2 * batch) {
        const char* q = brackets.next();
        if (q == nullptr) {
          scanned = true;
          break;
        }
        if (end - q >= 10) {
          std::uint32_t n;
          unsigned digits = short_digits(q + 1, &n);
          if (digits < 8) {
            if (digits > 0 && q[1 + digits] == ']') {
              ref_map_.prefetch(n);
              refs_[have++] = {q, q + digits + 2, n};
            }
            continue;
          }
        }
        run_.reset();
        const char* r = run_.feed(q + 1, end);
        if (r == end) {
          cut = q;
          scanned = true;
          break;
        }
        if (*r == ']' && run_.converts()) {
          auto n = static_cast<std::uint32_t>(run_.value());
          ref_map_.prefetch(n);
          refs_[have++] = {q, r + 1, n};
        }
      }
      std::size_t emit = scanned ? have : batch;
      for (std::size_t i = 0; i < emit; ++i) {
        if (int err = write(span, refs_[i].open)) return err;
        if (int err = write_reference(refs_[i].number)) return err;
        span = refs_[i].end;
      }
      if (scanned) break;
      std::copy(refs_ + batch, refs_ + have, refs_);
      have -= batch;
    }
    if (cut != nullptr) {
      // The run's digits so far are in run_; the rest come with the next block.
      pending_ = true;
      return write(span, cut);
    }
    return write(span, end);
  }

  // Called at end of input. Returns 0 or the sink's errno value.
  int finish(std::uint64_t size) {
    if (pending_) {
      pending_ = false;
      if (int err = run_.write_as_written(out_)) return err;
    }
    if (size > 0 && last_ != '\n') {
      if (int err = out_.put("\n", 1)) return err;
    }
    return out_.flush();
  }

 private:
  int write(const char* p, const char* end) {
    return out_.put(p, static_cast<std::size_t>(end - p));
  }

  int write_reference(std::uint32_t n) {
    std::uint64_t m = ref_map_.number_of(n);
    return out_.put_reference(m != 0 ? m : n);
  }

  struct reference {
    const char* open;  // its opening bracket
    const char* end;   // just past its closing bracket
    std::uint32_t number;
  };
  static constexpr std::size_t batch = 32;

  const ref_map& ref_map_;
  out_buffer& out_;
  digit_run run_;
  reference refs_[2 * batch];
  bool pending_ = false;
  char last_ = '\n';
};

engine::engine(std::size_t block_size, std::size_t out_size)
    : block_(block_size == 0 ? 1 : block_size), out_(out_size == 0 ? 1 : out_size) {}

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
  out_buffer buffered(out, out_.data(), out_.size());
  second_pass second(ref_map_, buffered);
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
