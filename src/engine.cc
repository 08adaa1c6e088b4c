#include "engine.h"

#include <string.h>

#include <algorithm>
#include <cerrno>

#include "out_buffer.h"
#include "scan.h"

namespace fnrenum {

namespace {

constexpr std::uint64_t no_section = UINT64_MAX;

// Definitions are entered, and references looked up, a batch at a time, their table slots
// fetched ahead.
constexpr std::size_t batch = 32;

outcome source_failed(source_error e) {
  return {e.in_copy ? outcome::copy_failed : outcome::read_failed, e.err};
}

}  // namespace

// The first read: finds the marker line, then records every definition line of the footnote
// section in the numbering table.
struct engine::first_pass {
  first_pass(ref_map& table, warning_list* warnings) : ref_map_(table), warnings_(warnings) {}

  void take(const char* p, const char* end) {
    size_ += static_cast<std::uint64_t>(end - p);
    if (!markers_.found()) {
      p = markers_.feed(p, end);
      if (!markers_.found()) return;
      line_ = markers_.marker_line() + 1;
    }
    read_definitions(p, end);
  }

  // Called at end of input.
  void finish() {
    enter_queued();
    markers_.finish();
    if (warnings_ == nullptr) return;
    if (!markers_.found() && markers_.lookalike_line() != 0) {
      warnings_->add(markers_.lookalike_line(), warning::marker_lookalike, 0,
                     markers_.lookalike_ends_with_cr());
    }
    if (markers_.found() && next_number_ == 1) {
      warnings_->add(markers_.marker_line(), warning::no_definition_line, 0);
    }
  }

  std::uint64_t size() const { return size_; }
  std::uint64_t marker_line() const { return markers_.found() ? markers_.marker_line() : 0; }
  std::uint64_t section_start() const {
    return markers_.found() ? markers_.section_start() : no_section;
  }

 private:
  // Reads lines of the footnote section, taking each definition line's leading reference.
  void read_definitions(const char* p, const char* end) {
    byte_scanner line_feeds(p, end, '\n');
    while (p != end) {
      reference_read r;
      switch (state_) {
        case line_start:
          if (*p != '[') {
            state_ = rest_of_line;
            break;
          }
          r = read_reference(p, end, run_);
          if (r.what == reference_read::cut) {
            state_ = in_digits;
            return;
          }
          if (r.what == reference_read::reference) define(r.number);
          p = r.next;
          state_ = rest_of_line;
          break;
        case in_digits:
          r = continue_reference(p, end, run_);
          if (r.what == reference_read::cut) return;
          if (r.what == reference_read::reference) define(r.number);
          p = r.next;
          state_ = rest_of_line;
          break;
        case rest_of_line: {
          // The scanner has found no line feed past p: p moved on only over a bracket and
          // digits, and those are not line feeds.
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

  void define(std::uint32_t n) {
    ref_map_.prefetch(n, true);
    queued_[queue_size_++] = {n, line_};
    if (queue_size_ == batch) enter_queued();
  }

  void enter_queued() {
    for (std::size_t i = 0; i < queue_size_; ++i) {
      const definition& d = queued_[i];
      std::uint64_t first = ref_map_.define(d.number, next_number_, d.line);
      ++next_number_;
      if (first != 0 && warnings_ != nullptr) {
        warnings_->add(d.line, warning::defined_again, d.number, first);
      }
    }
    queue_size_ = 0;
  }

  struct definition {
    std::uint32_t number;
    std::uint64_t line;
  };

  ref_map& ref_map_;
  warning_list* warnings_;
  marker_finder markers_;
  std::uint64_t size_ = 0;
  // The footnote section: the line being read, what of it has been read, and the definitions
  // waiting to be entered.
  std::uint64_t line_ = 0;
  enum { line_start, in_digits, rest_of_line } state_ = line_start;
  digit_run run_;
  definition queued_[batch];
  std::size_t queue_size_ = 0;
  std::uint64_t next_number_ = 1;
};

// The second read: copies the file to the sink with every reference rewritten. With warnings
// asked for, it also marks which footnotes are referenced and reports references to none.
struct engine::second_pass {
  second_pass(ref_map& table, out_buffer& out, warning_list* warnings, reference_listener* listener,
              std::uint64_t section_start)
      : ref_map_(table),
        out_(out),
        warnings_(warnings),
        listener_(listener),
        counts_lines_(warnings != nullptr || listener != nullptr),
        tells_places_(listener != nullptr && listener->wants_places()),
        section_start_(section_start) {}

  // Takes the next block of the file. Returns 0 or the sink's errno value.
  int take(const char* b, const char* end) {
    block_ = b;
    counted_ = b;
    int err = rewrite(b, end);
    if (counts_lines_) count_lines_to(end);
    offset_ += static_cast<std::uint64_t>(end - b);
    last_byte_ = end[-1];
    return err;
  }

  // Called at end of input. Returns 0 or the sink's errno value.
  int finish(std::uint64_t size) {
    if (pending_) {
      pending_ = false;
      if (int err = out_.put_as_written(run_)) return err;
    }
    if (size > 0 && last_byte_ != '\n') {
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
  struct reference {
    const char* open;  // its opening bracket
    const char* end;   // just past its closing bracket
    std::uint32_t number;
    bool leading;  // it opens a definition line
  };

  // Copies [b, end) with its references rewritten, in three steps: the reference cut at the
  // end of the last block is finished; then references are found up to 2 * batch ahead of the
  // one being written, and their table slots fetched as they are found, so that with a table
  // larger than the caches the lookups' memory latency overlaps instead of adding up; and each
  // is written once its slot has had time to arrive.
  int rewrite(const char* b, const char* end) {
    const char* span = b;  // the next byte not yet written
    if (pending_) {
      if (int err = finish_pending(&span, end)) return err;
      if (pending_) return 0;
    }
    // Only a bracket that a digit follows can open a reference.
    byte_scanner brackets(span, end, '[', true, byte_scanner::any_digit);
    std::size_t have = 0;
    for (;;) {
      const char* cut = look_ahead(brackets, end, &have);
      bool last = cut != nullptr || have < 2 * batch;
      std::size_t emit = last ? have : batch;
      for (std::size_t i = 0; i < emit; ++i) {
        const reference& r = window_[i];
        if (int err = write(span, r.open)) return err;
        if (int err = write_reference(r.number, r.leading, at(r.open), at(r.end))) return err;
        span = r.end;
      }
      if (last) {
        if (cut == nullptr) return write(span, end);
        // The digits so far are in run_; the rest come with the next block.
        pending_ = true;
        pending_leading_ = opens_definition_line(cut);
        pending_at_ = at(cut);
        return write(span, cut);
      }
      std::copy(window_ + batch, window_ + have, window_);
      have -= batch;
    }
  }

  // Finishes the reference cut at the end of the last block, whose digits so far are in run_.
  int finish_pending(const char** span, const char* end) {
    reference_read r = continue_reference(*span, end, run_);
    if (r.what == reference_read::cut) return 0;
    pending_ = false;
    *span = r.next;
    if (r.what == reference_read::not_reference) return out_.put_as_written(run_);
    return write_reference(r.number, pending_leading_, pending_at_, at(r.next));
  }

  // Fills the window with the references that follow, up to 2 * batch of them, fetching their
  // slots. Returns the opening bracket of a reference cut at the block's end, else nullptr.
  // The bracket scanner needs no rewinding: reading a reference moves on only over digits,
  // never over another bracket.
  const char* look_ahead(byte_scanner& brackets, const char* end, std::size_t* have) {
    while (*have < 2 * batch) {
      const char* q = brackets.next();
      if (q == nullptr) break;
      reference_read r = read_reference(q, end, run_);
      if (r.what == reference_read::cut) return q;
      if (r.what == reference_read::reference) {
        ref_map_.prefetch(r.number);
        window_[(*have)++] = {q, r.next, r.number, opens_definition_line(q)};
      }
    }
    return nullptr;
  }

  // True when the bracket at q opens a line of the footnote section: the reference a
  // definition line begins with.
  bool opens_definition_line(const char* q) const {
    if (!counts_lines_ || at(q) < section_start_) return false;
    return (q == block_ ? last_byte_ : q[-1]) == '\n';
  }

  std::uint64_t at(const char* q) const { return offset_ + static_cast<std::uint64_t>(q - block_); }

  int write(const char* p, const char* end) {
    return out_.put(p, static_cast<std::size_t>(end - p));
  }

  // Writes the reference to footnote n that stands from offset `open` up to offset `end`.
  int write_reference(std::uint32_t n, bool leading, std::uint64_t open, std::uint64_t end) {
    std::uint64_t m;
    if (warnings_ == nullptr || leading) {
      m = ref_map_.number_of(n);
    } else {
      bool first;
      m = ref_map_.reference(n, &first);
      if (first) report_undefined(n, open);
    }
    if (listener_ != nullptr) tell(n, m != 0 ? m : n, leading, open, end);
    return out_.put_reference(m != 0 ? m : n);
  }

  // Kept out of write_reference, so that the rewrite's loop stays small where neither is
  // wanted.
  [[gnu::noinline]] void report_undefined(std::uint32_t n, std::uint64_t open) {
    count_lines_to(open);
    warnings_->add(line_, warning::names_no_footnote, n, 0, open - line_start_ + 1);
  }
  [[gnu::noinline]] void tell(std::uint32_t n, std::uint64_t m, bool leading, std::uint64_t open,
                              std::uint64_t end) {
    if (!tells_places_) return listener_->take({0, 0, end - open, n, m, leading});
    count_lines_to(open);
    listener_->take({line_, open - line_start_ + 1, end - open, n, m, leading});
  }

  // Counts the lines up to the byte at `offset`, on from the last count, so that line_ is its
  // line and line_start_ that line's first byte. A reference cut at the last block's end holds
  // no line feed, so its line is that of the block's start.
  void count_lines_to(std::uint64_t offset) {
    if (offset <= offset_) return;
    const char* q = block_ + (offset - offset_);
    if (std::uint64_t n = count_line_feeds(counted_, q)) {
      line_ += n;
      const void* last = memrchr(counted_, '\n', static_cast<std::size_t>(q - counted_));
      line_start_ = at(static_cast<const char*>(last)) + 1;
    }
    counted_ = q;
  }
  void count_lines_to(const char* end) { count_lines_to(at(end)); }

  ref_map& ref_map_;
  out_buffer& out_;
  warning_list* warnings_;
  reference_listener* listener_;
  bool counts_lines_;  // for warnings or the listener
  bool tells_places_;  // the listener's references carry their lines and columns
  std::uint64_t section_start_;
  const char* block_ = nullptr;
  std::uint64_t offset_ = 0;  // of block_
  std::uint64_t line_ = 1;    // of counted_
  std::uint64_t line_start_ = 0;
  const char* counted_ = nullptr;
  char last_byte_ = '\n';  // of the last block
  digit_run run_;
  reference window_[2 * batch];
  bool pending_ = false;
  bool pending_leading_ = false;
  std::uint64_t pending_at_ = 0;
};

engine::engine(std::size_t block_size, std::size_t out_size, std::uint64_t seed)
    : block_(block_size == 0 ? 1 : block_size),
      out_(out_size == 0 ? 1 : out_size),
      ref_map_(seed) {}

outcome engine::renumber(source& in, sink& out, warning_list* warnings,
                         reference_listener* listener) {
  outcome o = run_passes(in, out, warnings, listener);
  // A table that ran out of memory gives it back, for what the caller does next.
  if (o.what == outcome::no_memory) ref_map_.clear();
  return o;
}

outcome engine::run_passes(source& in, sink& out, warning_list* warnings,
                           reference_listener* listener) {
  const outcome no_memory = {outcome::no_memory, ENOMEM};
  ref_map_.clear();
  if (warnings != nullptr) warnings->clear();
  first_pass first(ref_map_, warnings);
  for (;;) {
    std::size_t n;
    if (source_error e = in.read(block_.data(), block_.size(), &n)) return source_failed(e);
    if (n == 0) break;
    first.take(block_.data(), block_.data() + n);
    if (ref_map_.out_of_memory()) return no_memory;
  }
  first.finish();
  if (ref_map_.out_of_memory()) return no_memory;

  if (source_error e = in.rewind()) return source_failed(e);
  if (listener != nullptr && first.marker_line() != 0) listener->marker(first.marker_line());

  // The second read stops where the first ended, so a file that grows meanwhile cannot make it
  // run on without end. References are checked only in files that have a footnote section.
  out_buffer buffered(out, out_.data(), out_.size());
  bool check_references = warnings != nullptr && first.section_start() != no_section;
  second_pass second(ref_map_, buffered, check_references ? warnings : nullptr, listener,
                     first.section_start());
  // What has been rewritten stays written when the second read fails.
  auto failed = [&](outcome o) {
    if (int err = buffered.flush()) return outcome{outcome::write_failed, err};
    return o;
  };
  std::uint64_t left = first.size();
  while (left > 0) {
    std::size_t want = block_.size() < left ? block_.size() : static_cast<std::size_t>(left);
    std::size_t n;
    if (source_error e = in.read(block_.data(), want, &n)) return failed(source_failed(e));
    if (n == 0) return failed({outcome::changed, 0});  // shrunk
    left -= n;
    if (int err = second.take(block_.data(), block_.data() + n)) {
      return {outcome::write_failed, err};
    }
    if (ref_map_.out_of_memory()) return failed(no_memory);
  }
  if (int err = second.finish(first.size())) return {outcome::write_failed, err};
  if (in.changed()) return {outcome::changed, 0};
  return {};
}

}  // namespace fnrenum
