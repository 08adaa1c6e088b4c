/*
 * Runs the footnote renumbering engine over in-memory texts and compares output, warnings and
 * outcome with expected ones. Table-driven checks go through a helper that builds a fresh engine
 * per call, while tests that keep one engine for several files check that nothing carries over. A
 * listener subclass rebuilds the output from the references reported to it, which ties the
 * reported places to the bytes written. Source and sink subclasses play a file that changes, a
 * read that fails and a full disk; they rely on the engine reading its source once, rewinding, and
 * reading it again while writing.
 */
#include "engine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "format_cases.h"
#include "memory_io.h"
#include "model.h"

namespace fnrenum {
namespace {

// Read block and output buffer sizes that put every case across their boundaries, and the
// defaults.
const std::pair<std::size_t, std::size_t> buffer_sizes[] = {
    {1, 1},
    {1, engine::default_block},
    {2, 3},
    {3, 2},
    {7, 1},
    {7, 22},
    {64, 5},
    {engine::default_block, 1},
    {engine::default_block, 23},
    {engine::default_block, engine::default_block},
};

// Runs one text through a fresh engine, expects success and returns what was written. When
// `warnings` is given it is overwritten with one line per shown warning, in the form the case
// table uses; when it is null, the engine gets no warning list at all.
std::string renumber(const std::string& input, std::size_t block, std::size_t chunk = 0,
                     std::string* warnings = nullptr,
                     std::size_t out_size = engine::default_block) {
  engine e(block, out_size);
  memory_source in(input, chunk);
  string_sink out;
  warning_list list;
  outcome o = e.renumber(in, out, warnings != nullptr ? &list : nullptr);
  EXPECT_EQ(o.what, outcome::ok);
  if (warnings != nullptr) {
    warnings->clear();
    for (const warning& w : list.shown())
      *warnings +=
          std::to_string(w.line) + ":" + std::to_string(w.column) + ": " + message(w) + "\n";
    // total() also counts the warnings that were not kept, so 120 found with 100 shown adds "+20
    // more".
    if (list.total() > list.shown().size()) {
      *warnings += "+" + std::to_string(list.total() - list.shown().size()) + " more\n";
    }
  }
  return out.text;
}

TEST(Engine, FormatTableAtEveryBufferSize) {
  std::vector<format_case> cases = format_cases;
  cases.push_back(capped());
  for (const format_case& c : cases) {
    for (const auto& [block, out_size] : buffer_sizes) {
      std::string warnings;
      EXPECT_EQ(renumber(c.input, block, 0, &warnings, out_size), c.expected)
          << c.name << " at block size " << block << ", output buffer " << out_size;
      EXPECT_EQ(warnings, c.warnings) << c.name << " at block size " << block;
      // Repeats the run without a warning list, because collecting warnings must not alter the
      // output.
      EXPECT_EQ(renumber(c.input, block, 0, nullptr, out_size), c.expected)
          << c.name << " without warnings";
    }
  }
}

// Writes each reference the listener was told of over the input: the result is the engine's
// output, so the listener saw every reference at its place and with the number written.
class rewrite_recorder : public reference_listener {
 public:
  // Records where each line begins, so line n starts at line_starts_[n - 1]; "a\nb" gives 0 and 2.
  // The input is held by reference and must outlive the recorder.
  explicit rewrite_recorder(const std::string& input) : input_(input) {
    line_starts_.push_back(0);
    for (std::size_t i = 0; i < input.size(); ++i) {
      if (input[i] == '\n') line_starts_.push_back(i + 1);
    }
  }
  void take(const reference_written& r) override {
    std::size_t open = line_starts_.at(r.line - 1) + r.column - 1;
    EXPECT_EQ(input_[open], '[');
    // The length takes in both brackets, so "[007]" has length 5 and closes at open + 4.
    EXPECT_EQ(input_[open + r.length - 1], ']');
    // References must arrive in input order and not overlap. Otherwise open - copied_ would wrap
    // around and the substr below would take the wrong text.
    EXPECT_GE(open, copied_);
    rewritten += input_.substr(copied_, open - copied_) + "[" + std::to_string(r.written) + "]";
    copied_ = open + r.length;
    if (r.leading) leading += std::to_string(r.number) + " ";
  }
  // Appends the text after the last reference, plus the line feed the engine gives to a last line
  // that lacks one; empty input stays empty. It adds to the result, so call it once, after the
  // run.
  std::string finish() {
    rewritten += input_.substr(copied_);
    if (!rewritten.empty() && rewritten.back() != '\n') rewritten += '\n';
    return rewritten;
  }
  std::string rewritten, leading;

 private:
  const std::string& input_;
  std::vector<std::size_t> line_starts_;
  // Offset just past the last reference taken, where the next copy starts.
  std::size_t copied_ = 0;
};

TEST(Engine, ListenerSeesEveryReferenceAsWritten) {
  for (const format_case& c : format_cases) {
    for (const auto& [block, out_size] : buffer_sizes) {
      // The listener has to be told the same with and without a warning list, so both ways are
      // run.
      for (bool with_warnings : {false, true}) {
        engine e(block, out_size);
        memory_source in(c.input);
        string_sink out;
        warning_list list;
        rewrite_recorder seen(c.input);
        ASSERT_EQ(e.renumber(in, out, with_warnings ? &list : nullptr, &seen).what, outcome::ok);
        EXPECT_EQ(seen.finish(), c.expected) << c.name << " at block size " << block;
      }
    }
  }
  // Only the references that open a line of the footnote section are leading.
  engine e(2);
  // The first [1] opens a line, but before the marker. In the section, [2] and the later [1] stand
  // in the first column, " [1]" is indented, the [1] after "a" is mid-line and "[3" is never
  // closed, so two leading references remain.
  std::string input = "[1] body\n" + marker_line + "[2] a [1]\n [1]\n[1] b\n[3";
  memory_source in(input);
  string_sink out;
  rewrite_recorder seen(input);
  ASSERT_EQ(e.renumber(in, out, nullptr, &seen).what, outcome::ok);
  // The listener's `number` is the one read, not the one written: 2 is written as 1 and 1 as 2,
  // which would give "1 2 ".
  EXPECT_EQ(seen.leading, "2 1 ");
}

TEST(Model, AgreesWithTheFormatTable) {
  std::vector<format_case> cases = format_cases;
  cases.push_back(capped());
  for (const format_case& c : cases) {
    // Holds the model to the same expected strings as the engine, so the two agree on the whole
    // table. Its warnings already carry line and column and need only a line feed.
    model_result r = model_renumber(c.input);
    EXPECT_EQ(r.output, c.expected) << c.name;
    std::string warnings;
    for (const std::string& w : r.warnings) warnings += w + "\n";
    if (r.total > r.warnings.size()) {
      warnings += "+" + std::to_string(r.total - r.warnings.size()) + " more\n";
    }
    EXPECT_EQ(warnings, c.warnings) << c.name;
  }
}

TEST(Engine, OutputAndWarningsDoNotDependOnTheSeed) {
  // Numbers spread over the whole range, some defined twice, some never referenced and some
  // undefined, more warnings than are shown.
  std::mt19937 gen(11);
  std::string body, section;
  for (int i = 0; i < 400; ++i) {
    // The modulus gives 0 to 2147483647, the full range of accepted footnote numbers.
    std::uint32_t n = gen() % 2147483648u;
    section += "[" + std::to_string(n) + "] note\n";
    if (i % 7 == 0) section += "[" + std::to_string(n) + "] again\n";
    if (i % 3 == 0) body += " [" + std::to_string(n) + "]";
    if (i % 5 == 0) body += " [" + std::to_string(gen() % 2147483648u) + "]\n";
  }
  std::string input = body + "\n" + marker_line + section;
  std::string expected_out, expected_warnings;
  for (std::uint64_t seed : {1u, 2u, 987654321u}) {
    engine e(512, 64, seed);
    memory_source in(input);
    string_sink out;
    warning_list list;
    ASSERT_EQ(e.renumber(in, out, &list).what, outcome::ok);
    // The total goes in front so that the seeds must agree on the number of warnings left out as
    // well as on those shown.
    std::string warnings = std::to_string(list.total()) + "\n";
    for (const warning& w : list.shown()) warnings += std::to_string(w.line) + message(w) + "\n";
    if (seed == 1) {
      expected_out = out.text;
      expected_warnings = warnings;
      // Confirms that the cap is exceeded; with fewer warnings the test would say nothing about
      // which ones are kept.
      EXPECT_GT(list.total(), warning_list::default_limit);
    } else {
      EXPECT_EQ(out.text, expected_out) << "seed " << seed;
      EXPECT_EQ(warnings, expected_warnings) << "seed " << seed;
    }
  }
}

TEST(Engine, ShortReadsGiveTheSameOutput) {
  for (const format_case& c : format_cases) {
    // Combines a block of 4096 with a source chunk of 5, so the result may not hinge on a read
    // filling its block.
    EXPECT_EQ(renumber(c.input, 4096, 5), c.expected) << c.name;
  }
}

TEST(Engine, FilesAreNumberedIndependently) {
  // One engine serves both files. In the first, 2 becomes 1 and 1 becomes 2; if that table
  // survived, the second file's [1] would not stay 1. Both write to the same sink, so the expected
  // text is the two outputs joined.
  engine e(3);
  string_sink out;
  std::string a = "[2] [1]\n" + marker_line + "[2] x\n[1] y\n",
              b = "[1]\n" + marker_line + "[1] z\n";
  memory_source in_a(a), in_b(b);
  ASSERT_EQ(e.renumber(in_a, out).what, outcome::ok);
  ASSERT_EQ(e.renumber(in_b, out).what, outcome::ok);
  EXPECT_EQ(out.text, "[1] [2]\n" + marker_line + "[1] x\n[2] y\n[1]\n" + marker_line + "[1] z\n");

  // After a file with many notes, whose table grew large, a small one with a large number.
  std::string many = marker_line;
  // The numbers run downwards, so 10000 is the 10001st definition here. In the next file it is the
  // second and must become 2.
  for (int i = 20000; i > 0; --i) many += "[" + std::to_string(i) + "]\n";
  std::string c = "[10000] [9]\n" + marker_line + "[9] a\n[10000] b\n";
  memory_source in_many(many), in_c(c);
  string_sink ignored, out_c;
  ASSERT_EQ(e.renumber(in_many, ignored).what, outcome::ok);
  ASSERT_EQ(e.renumber(in_c, out_c).what, outcome::ok);
  EXPECT_EQ(out_c.text, "[2] [1]\n" + marker_line + "[1] a\n[2] b\n");
}

TEST(Engine, DigitRunsLongerThanABlock) {
  std::string zeros(100000, '0');
  // Three long runs with different ends: zeros before 5 still name footnote 5, zeros before "x"
  // are no reference, and zeros before 12345678901 exceed the largest number. The last two must be
  // copied with all their zeros, although a run spans thousands of 7-byte blocks.
  std::string input = "a [" + zeros + "5] b [" + zeros + "x [" + zeros + "12345678901] c\n" +
                      marker_line + "[6] x\n[5] y\n";
  std::string expected =
      "a [2] b [" + zeros + "x [" + zeros + "12345678901] c\n" + marker_line + "[1] x\n[2] y\n";
  for (std::size_t block : {std::size_t{7}, std::size_t{4096}, engine::default_block}) {
    EXPECT_EQ(renumber(input, block), expected) << "block size " << block;
  }
}

TEST(Engine, ManyDefinitions) {
  std::string body, section, expected_body, expected_section;
  const int n = 50000;
  for (int i = 0; i < n; ++i) {
    // 7919 shares no factor with 50000, so no number repeats, and the largest product, 49999 *
    // 7919, still fits in an int.
    int number = (i * 7919) % n;  // a permutation of 0..n-1
    section += "[" + std::to_string(number) + "] note\n";
    expected_section += "[" + std::to_string(i + 1) + "] note\n";
  }
  for (int i = 0; i < n; i += 97) {
    // Footnote number (i * 7919) % n stands at position i, so it becomes i + 1.
    body += "[" + std::to_string((i * 7919) % n) + "]";
    expected_body += "[" + std::to_string(i + 1) + "]";
  }
  EXPECT_EQ(renumber(body + "\n" + marker_line + section, 1000),
            expected_body + "\n" + marker_line + expected_section);
}

// A file read twice that serves `first` to the first read and `second` after the rewind, as a
// file changing in between would, and says it changed when `marked` is set, as fstat would;
// `fail_read` (1 or 2) makes that read fail after its first block.
class two_read_source : public source {
 public:
  two_read_source(std::string first, std::string second, bool marked = false, int fail_read = 0)
      : first_text_(std::move(first)),
        second_text_(std::move(second)),
        marked_(marked),
        fail_read_(fail_read) {}
  source_error read(char* buf, std::size_t n, std::size_t* got) override {
    // The first call of the chosen pass succeeds and the next one fails. `started_` is cleared by
    // rewind(), so with fail_read 2 the whole first pass succeeds; 0 matches neither pass.
    if (fail_read_ == (rewound_ ? 2 : 1) && started_) return {EIO};
    started_ = true;
    return (rewound_ ? second_ : first_).read(buf, n, got);
  }
  source_error rewind() override {
    rewound_ = true;
    started_ = false;
    return {};
  }
  bool changed() const override { return marked_; }

 private:
  // The texts are declared before the sources because members are built in declaration order and
  // the sources are made from the texts.
  std::string first_text_, second_text_;
  memory_source first_{first_text_}, second_{second_text_};
  bool marked_;
  int fail_read_;
  bool rewound_ = false;
  bool started_ = false;
};

TEST(Engine, FileChangingBetweenReads) {
  const std::string text = "a [2] b\n" + marker_line + "[2] x\n";
  struct change {
    const char* name;
    std::string second;
    bool marked;  // what fstat would say
    outcome::kind what;
    std::string output;
  };
  // In the case of equal size the table from the first read knows only 2, so [3] keeps its number,
  // and the byte count gives no hint: `marked` alone leads to `changed`. A reference cut off by
  // the early end is not written, hence "a ".
  const change changes[] = {
      {"unchanged", text, false, outcome::ok, "a [1] b\n" + marker_line + "[1] x\n"},
      // Found by the early end, whatever fstat says; what was rewritten stays.
      {"shrunk", "a [2] b\n", false, outcome::changed, "a [1] b\n"},
      {"shrunk in a reference", "a [2", false, outcome::changed, "a "},
      {"same size, other bytes", "a [3] b\n" + marker_line + "[3] x\n", true, outcome::changed,
       "a [3] b\n" + marker_line + "[3] x\n"},
      // Read to its first size only: the second read cannot run on without end.
      {"grown", text + "[2] more\n", true, outcome::changed, "a [1] b\n" + marker_line + "[1] x\n"},
  };
  for (const change& c : changes) {
    for (std::size_t block : {std::size_t{3}, engine::default_block}) {
      engine e(block);
      two_read_source in(text, c.second, c.marked);
      string_sink out;
      warning_list warnings;
      EXPECT_EQ(e.renumber(in, out, &warnings).what, c.what) << c.name << " at " << block;
      EXPECT_EQ(out.text, c.output) << c.name << " at " << block;
    }
  }
}

class full_sink : public sink {
 public:
  // Refuses the first byte, and the error number has to come back in the outcome's err.
  int write(const char*, std::size_t) override { return ENOSPC; }
};

TEST(Engine, FailuresAreReported) {
  std::string text = "[2] abc\n" + marker_line + "[2] x\n";
  // The text is 25 bytes, so a block of 4 needs further reads and the failure after the first
  // block is reached. The same engine takes all three runs, so each must start properly after a
  // failed one.
  engine e(4);
  {
    two_read_source in(text, text, false, 1);
    string_sink out;
    outcome o = e.renumber(in, out);
    EXPECT_EQ(o.what, outcome::read_failed);
    EXPECT_EQ(o.err, EIO);
    EXPECT_EQ(out.text, "") << "a failure in the first read writes nothing";
  }
  {
    two_read_source in(text, text, false, 2);
    string_sink out;
    // The output is left unchecked, as the second read writes while it goes and may have written
    // part of the text.
    EXPECT_EQ(e.renumber(in, out).what, outcome::read_failed);
  }
  {
    memory_source in(text);
    full_sink out;
    outcome o = e.renumber(in, out);
    EXPECT_EQ(o.what, outcome::write_failed);
    EXPECT_EQ(o.err, ENOSPC);
  }
}

}  // namespace
}  // namespace fnrenum
