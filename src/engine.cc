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

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// The first read: finds the marker line, then records every definition line of the footnote
// section in the numbering table.
struct engine::first_pass {
  first_pass(ref_map& table, warning_list* warnings) : ref_map_(table), warnings_(warnings) {}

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
    // A candidate that reached the end of the file ends its line there.
    if (section_start_ == no_section && candidate_ && matched_ == marker_size) {
      if (exact_) {
        section_start_ = offset_;
      } else {
        found_lookalike(last_was_cr_);
      }
    }
    if (section_start_ == no_section && lookalike_line_ != 0 && warnings_ != nullptr) {
      warnings_->add(lookalike_line_, warning::marker_lookalike, 0, lookalike_cr_);
    }
  }

  std::uint64_t size() const { return offset_; }
  std::uint64_t section_start() const { return section_start_; }

 private:
  // Looks for the marker line; returns where the footnote section starts, or end. Every line
  // holding an at sign with nothing but blanks before it is a candidate, read on byte by byte:
  // the marker when it is exactly "@footnote:", else a look-alike when it reads so with blanks
  // around it and case ignored.
  const char* body(const char* b, const char* end) {
    const char* p = b;
    while (p != end) {
      if (candidate_) {
        p = read_candidate(b, p, end);
        if (section_start_ != no_section) return p;
        continue;
      }
      const char* q = find_byte(p, end, '@');
      if (q == nullptr) break;
      p = q + 1;
      const char* s = q;
      while (s != b && is_blank(s[-1])) --s;
      bool line_start = s == b ? blank_line_so_far_ : s[-1] == '\n';
      if (!line_start) continue;
      candidate_ = true;
      exact_ = s == q && (q != b || blank_line_so_far_empty_);
      matched_ = 1;
      last_was_cr_ = false;
      candidate_line_ = line_ + count_line_feeds(b, q);
    }
    // Whether the block's unfinished last line is blank so far, for a candidate in the next.
    const char* s = end;
    while (s != b && is_blank(s[-1])) --s;
    if (s == b) {
      blank_line_so_far_empty_ = blank_line_so_far_empty_ && s == end;
    } else {
      blank_line_so_far_ = s[-1] == '\n';
      blank_line_so_far_empty_ = s == end && s[-1] == '\n';
    }
    line_ += count_line_feeds(b, end);
    return end;
  }

  const char* read_candidate(const char* b, const char* p, const char* end) {
    for (; p != end; ++p) {
      char c = *p;
      if (matched_ < marker_size) {
        if (lower(c) != marker[matched_]) {
          candidate_ = false;
          return p;
        }
        exact_ = exact_ && c == marker[matched_];
        ++matched_;
      } else if (c == '\n') {
        candidate_ = false;
        if (exact_) {
          line_ += count_line_feeds(b, p + 1);
          section_start_ = offset_ + static_cast<std::uint64_t>(p + 1 - b);
        } else {
          found_lookalike(last_was_cr_);
        }
        return p + 1;
      } else if (is_blank(c)) {
        exact_ = false;
        last_was_cr_ = c == '\r';
      } else {
        candidate_ = false;
        return p;
      }
    }
    return p;
  }

  void found_lookalike(bool cr) {
    if (lookalike_line_ == 0) {
      lookalike_line_ = candidate_line_;
      lookalike_cr_ = cr;
    }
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
      const definition& d = defs_[i];
      std::uint64_t first = ref_map_.define(d.number, next_number_, d.line);
      ++next_number_;
      if (first != 0 && warnings_ != nullptr) {
        warnings_->add(d.line, warning::defined_again, d.number, first);
      }
    }
    queued_ = 0;
  }

  struct definition {
    std::uint32_t number;
    std::uint64_t line;
  };
  static constexpr std::size_t batch = 32;

  ref_map& ref_map_;
  warning_list* warnings_;
  definition defs_[batch];
  std::size_t queued_ = 0;
  std::uint64_t offset_ = 0;
  std::uint64_t line_ = 1;  // in the body, of the block's start; in the section, of p
  std::uint64_t next_number_ = 1;
  std::uint64_t section_start_ = no_section;

  // The marker search. A candidate line is being read, `matched_` bytes of "@footnote:" so far.
  bool candidate_ = false;
  bool exact_ = false;  // the candidate is still exactly the marker
  bool last_was_cr_ = false;
  std::size_t matched_ = 0;
  std::uint64_t candidate_line_ = 0;
  // Whether the unfinished line at the end of the last block holds only blanks, and holds
  // nothing at all; both true at the start of the file.
  bool blank_line_so_far_ = true;
  bool blank_line_so_far_empty_ = true;
  std::uint64_t lookalike_line_ = 0;
  bool lookalike_cr_ = false;

  enum { line_start, digits, rest_of_line } state_ = line_start;
  digit_run run_;
};

// The second read: copies the file to the sink with every reference rewritten. With warnings
// asked for, it also marks which footnotes are referenced and reports references to none.
struct engine::second_pass {
  second_pass(ref_map& table, out_buffer& out, warning_list* warnings, std::uint64_t section_start)
      : ref_map_(table), out_(out), warnings_(warnings), section_start_(section_start) {}

  // Takes the next block of the file. Returns 0 or the sink's errno value.
  int take(const char* p, const char* end) {
    int err = rewrite(p, end);
    if (warnings_ != nullptr) line_ += count_line_feeds(counted_, end);
    offset_ += static_cast<std::uint64_t>(end - p);
    last_ = end[-1];
    return err;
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
    if (warnings_ != nullptr) {
      ref_map_.for_each_unreferenced([this](std::uint32_t n, std::uint64_t line) {
        warnings_->add(line, warning::never_referenced, n);
      });
    }
    return out_.flush();
  }

 private:
  int rewrite(const char* b, const char* end) {
    const char* p = b;
    counted_ = b;
    if (pending_) {
      p = run_.feed(p, end);
      if (p == end) return 0;
      pending_ = false;
      int err;
      if (*p == ']' && run_.converts()) {
        // The line feeds before this block are counted, and the run holds none.
        err = write_reference(
            {nullptr, nullptr, static_cast<std::uint32_t>(run_.value()), pending_leading_});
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
              refs_[have++] = {q, q + digits + 2, n, leading(b, q)};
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
          refs_[have++] = {q, r + 1, n, leading(b, q)};
        }
      }
      std::size_t emit = scanned ? have : batch;
      for (std::size_t i = 0; i < emit; ++i) {
        if (int err = write(span, refs_[i].open)) return err;
        if (int err = write_reference(refs_[i])) return err;
        span = refs_[i].end;
      }
      if (scanned) break;
      std::copy(refs_ + batch, refs_ + have, refs_);
      have -= batch;
    }
    if (cut != nullptr) {
      // The run's digits so far are in run_; the rest come with the next block.
      pending_ = true;
      pending_leading_ = leading(b, cut);
      return write(span, cut);
    }
    return write(span, end);
  }

  // True when the bracket at q opens a line of the footnote section: the reference a
  // definition line begins with.
  bool leading(const char* b, const char* q) const {
    if (warnings_ == nullptr) return false;
    if (offset_ + static_cast<std::uint64_t>(q - b) < section_start_) return false;
    return (q == b ? last_ : q[-1]) == '\n';
  }

  struct reference {
    const char* open;  // its opening bracket
    const char* end;   // just past its closing bracket
    std::uint32_t number;
    bool leading;
  };

  int write(const char* p, const char* end) {
    return out_.put(p, static_cast<std::size_t>(end - p));
  }

  int write_reference(const reference& r) {
    std::uint64_t m;
    if (warnings_ == nullptr || r.leading) {
      m = ref_map_.number_of(r.number);
    } else {
      bool first;
      m = ref_map_.reference(r.number, &first);
      if (first) warnings_->add(line_at(r.open), warning::names_no_footnote, r.number);
    }
    return out_.put_reference(m != 0 ? m : r.number);
  }

  // The line of q in the current block; nullptr stands for the block's start.
  std::uint64_t line_at(const char* q) {
    if (q != nullptr) {
      line_ += count_line_feeds(counted_, q);
      counted_ = q;
    }
    return line_;
  }

  static constexpr std::size_t batch = 32;

  ref_map& ref_map_;
  out_buffer& out_;
  warning_list* warnings_;
  std::uint64_t section_start_;
  std::uint64_t offset_ = 0;
  std::uint64_t line_ = 1;  // of counted_
  const char* counted_ = nullptr;
  digit_run run_;
  reference refs_[2 * batch];
  bool pending_ = false;
  bool pending_leading_ = false;
  char last_ = '\n';
};

engine::engine(std::size_t block_size, std::size_t out_size)
    : block_(block_size == 0 ? 1 : block_size), out_(out_size == 0 ? 1 : out_size) {}

outcome engine::renumber(source& in, sink& out, warning_list* warnings) {
  ref_map_.clear();
  if (warnings != nullptr) warnings->clear();
  first_pass first(ref_map_, warnings);
  for (;;) {
    long n = in.read(block_.data(), block_.size());
    if (n < 0) return {outcome::read_failed, static_cast<int>(-n)};
    if (n == 0) break;
    first.take(block_.data(), block_.data() + n);
  }
  first.finish();

  if (int err = in.rewind()) return {outcome::read_failed, err};

  // The second read stops where the first ended, so a file that grows meanwhile cannot make it
  // run on without end. References are checked only in files that have a footnote section.
  out_buffer buffered(out, out_.data(), out_.size());
  bool check = warnings != nullptr && first.section_start() != no_section;
  second_pass second(ref_map_, buffered, check ? warnings : nullptr, first.section_start());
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
