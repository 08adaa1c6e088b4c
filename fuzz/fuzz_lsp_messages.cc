// The language server on any byte stream: the message reader, in reads cut at sizes drawn from
// the input, then every message through the server, with its documents, edits and analysis.
// A crash, a hang or a sanitizer report is a finding; what the server writes goes nowhere.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "server.h"
#include "transport.h"

namespace {

class memory_input : public fnrenum::lsp::byte_input {
 public:
  memory_input(const char* p, std::size_t n, std::size_t chunk) : p_(p), n_(n), chunk_(chunk) {}
  long read(char* buf, std::size_t n) override {
    n = std::min({n, n_ - pos_, chunk_});
    std::memcpy(buf, p_ + pos_, n);
    pos_ += n;
    return static_cast<long>(n);
  }
  bool ready() override { return pos_ < n_; }

 private:
  const char* p_;
  std::size_t n_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // The server's log lines would drown the fuzzer's own.
  static std::FILE* log = std::getenv("FNRENUM_FUZZ_LOG") ? stderr : fdopen(null_fd, "w");
  std::size_t chunk = 1 + data[0] % 64 * 97;
  memory_input in(reinterpret_cast<const char*>(data) + 1, size - 1, chunk);
  fnrenum::lsp::message_reader reader(in);
  fnrenum::lsp::message_writer writer(null_fd);
  fnrenum::lsp::server s(reader, writer, 1, log);
  int status = s.run();
  if (status != 0 && status != 1) std::abort();
  return 0;
}
