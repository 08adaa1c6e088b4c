// The renumbering engine: reads footnoted text from a source twice and writes it renumbered to
// a sink. It does no process-level I/O of its own.
#ifndef FNRENUM_ENGINE_H
#define FNRENUM_ENGINE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "io.h"
#include "ref_map.h"
#include "warnings.h"

namespace fnrenum {

// How one renumbering ended. err is an errno value when what is not ok.
struct outcome {
  enum kind {
    ok,
    read_failed,  // reading the input failed
    copy_failed,  // the temporary copy of an input that cannot be read twice failed
    changed,      // the input changed between the two reads
    no_memory,    // the numbering table could not grow; err is ENOMEM
    write_failed,
  };
  kind what = ok;
  int err = 0;
};

// A reference as the rewrite writes it.
struct reference_written {
  std::uint64_t line;     // counted from 1
  std::uint64_t column;   // of its opening bracket, in bytes from 1
  std::uint64_t length;   // in bytes as it stood in the input, brackets included
  std::uint32_t number;   // the footnote number it names
  std::uint64_t written;  // the number it is written with
  bool leading;           // it opens a definition line
};

// Told where a file's footnote section starts, then of every reference of the file, in file
// order, as it is rewritten.
class reference_listener {
 public:
  virtual ~reference_listener() = default;
  // The marker line, counted from 1; not called for a file without one.
  virtual void marker(std::uint64_t line) { static_cast<void>(line); }
  virtual void take(const reference_written& r) = 0;
  // Whether take() needs each reference's line and column: when it does not, they are 0, and
  // no lines are counted for them.
  virtual bool wants_places() const { return true; }
};

class engine {
 public:
  static constexpr std::size_t default_block = std::size_t{1} << 16;

  // block_size is the largest read asked of a source, out_size the size of the output buffer;
  // any sizes from 1 up give the same output. The seed keys the numbering table's hashing;
  // any seed gives the same output and warnings.
  explicit engine(std::size_t block_size = default_block, std::size_t out_size = default_block,
                  std::uint64_t seed = 0);

  // Renumbers the text of `in` into `out`, in writes of up to out_size bytes; all of it has been
  // handed to `out` when this returns. On a failure in the first read nothing has been written;
  // on one in the second, what was rewritten up to it has been. The renumbering is `changed`
  // when the second read ends early or the source says it changed; that is checked after the
  // whole output is written, which then belongs to the file as the first read saw it. When
  // `warnings` is given, it receives what is wrong with the file's footnotes, and when `listener`
  // is, every reference as it is written; the output is the same either way.
  outcome renumber(source& in, sink& out, warning_list* warnings = nullptr,
                   reference_listener* listener = nullptr);

 private:
  struct first_pass;
  struct second_pass;

  outcome run_passes(source& in, sink& out, warning_list* warnings, reference_listener* listener);

  std::vector<char> block_;
  std::vector<char> out_;
  ref_map ref_map_;
};

}  // namespace fnrenum

#endif
