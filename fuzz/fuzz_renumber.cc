// Differential fuzzer: the engine, at a block and buffer size drawn from the input, against the
// plain model, output and warnings alike. Any difference aborts with both.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine.h"
#include "memory_io.h"
#include "model.h"

namespace {

// The output, then each warning as "LINE:COLUMN: MESSAGE" on a line, then the count past the cap.
std::string run(fnrenum::engine& e, std::string_view input, std::size_t chunk) {
  fnrenum::memory_source in(input, chunk);
  fnrenum::string_sink out;
  fnrenum::warning_list warnings;
  if (e.renumber(in, out, &warnings).what != fnrenum::outcome::ok) std::abort();
  std::vector<fnrenum::warning> shown = warnings.shown();
  for (const fnrenum::warning& w : shown) {
    out.text +=
        "\n" + std::to_string(w.line) + ":" + std::to_string(w.column) + ": " + fnrenum::message(w);
  }
  return out.text + "\n+" + std::to_string(warnings.total() - shown.size());
}

std::string model(std::string_view input) {
  fnrenum::model_result r = fnrenum::model_renumber(input);
  std::string text = r.output;
  for (const std::string& w : r.warnings) text += "\n" + w;
  return text + "\n+" + std::to_string(r.total - r.warnings.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // First byte: read block size (1 to 32, or the default); second: output buffer and read size.
  std::size_t block = data[0] >= 224 ? fnrenum::engine::default_block : 1u + data[0] % 32;
  std::size_t out_size = 1u + data[1] % 32;
  std::size_t chunk = data[1] / 32;  // 0: whole reads
  std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

  std::string expected = model(input);
  fnrenum::engine e(block, out_size);
  // Twice on one engine, so that what one file leaves behind cannot leak into the next.
  for (int pass = 0; pass < 2; ++pass) {
    std::string got = run(e, input, chunk);
    if (got != expected) {
      std::fprintf(stderr, "block %zu, out %zu, chunk %zu, run %d\nexpected:\n%s\ngot:\n%s\n",
                   block, out_size, chunk, pass, expected.c_str(), got.c_str());
      std::abort();
    }
  }
  return 0;
}
