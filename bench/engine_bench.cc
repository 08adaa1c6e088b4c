// Micro-benchmark of the engine on memory: renumbers a corpus file held in memory into a sink
// that discards it, at several block sizes. Usage: engine_bench [benchmark flags] FILE
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "engine.h"
#include "memory_io.h"

namespace {

std::string corpus;

class null_sink : public fnrenum::sink {
 public:
  int write(const char*, std::size_t n) override {
    bytes += n;
    return 0;
  }
  std::size_t bytes = 0;
};

void renumber(benchmark::State& state) {
  fnrenum::engine e(static_cast<std::size_t>(state.range(0)));
  null_sink out;
  for (auto _ : state) {
    fnrenum::memory_source in(corpus);
    if (e.renumber(in, out).what != fnrenum::outcome::ok) state.SkipWithError("renumber failed");
  }
  benchmark::DoNotOptimize(out.bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.size()));
}
BENCHMARK(renumber)->Arg(16 << 10)->Arg(64 << 10)->Arg(256 << 10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: engine_bench [benchmark flags] FILE\n");
    return 2;
  }
  std::ifstream f(argv[1], std::ios::binary);
  corpus.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  if (!f && !f.eof()) {
    std::perror(argv[1]);
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
