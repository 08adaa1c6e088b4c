// The language server on any byte stream: the message reader, in reads cut at sizes drawn from
// the input, then every message through the server, with its documents, edits and analysis.
// A crash, a hang, a sanitizer report, or a message written that is not framed JSON in UTF-8
// is a finding.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "fd_sink.h"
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

// Reads back what the server wrote and checks each message.
void check_output(int fd) {
  off_t size = lseek(fd, 0, SEEK_END);
  std::string out(static_cast<std::size_t>(size), '\0');
  if (pread(fd, out.data(), out.size(), 0) != size) std::abort();
  std::size_t at = 0;
  while (at < out.size()) {
    const std::string head = "Content-Length: ";
    if (out.compare(at, head.size(), head) != 0) std::abort();
    std::size_t end = out.find("\r\n\r\n", at);
    if (end == std::string::npos) std::abort();
    std::size_t length = std::stoul(out.substr(at + head.size(), end - at - head.size()));
    if (end + 4 + length > out.size()) std::abort();
    // Throws, and so ends the run, on anything that is not JSON in valid UTF-8.
    static_cast<void>(
        nlohmann::json::parse(out.begin() + static_cast<std::ptrdiff_t>(end + 4),
                              out.begin() + static_cast<std::ptrdiff_t>(end + 4 + length)));
    at = end + 4 + length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  static int out_fd = memfd_create("fnrenum-lsp-output", MFD_CLOEXEC);
  // The server's log lines would drown the fuzzer's own.
  static std::FILE* log = std::getenv("FNRENUM_FUZZ_LOG") ? stderr : fdopen(null_fd, "w");
  if (ftruncate(out_fd, 0) != 0 || lseek(out_fd, 0, SEEK_SET) != 0) std::abort();
  std::size_t chunk = 1 + data[0] % 64 * 97;
  memory_input in(reinterpret_cast<const char*>(data) + 1, size - 1, chunk);
  fnrenum::lsp::message_reader reader(in);
  fnrenum::fd_sink output(out_fd);
  fnrenum::lsp::message_writer writer(output);
  fnrenum::lsp::server s(reader, writer, 1, log);
  int status = s.run();
  if (status != 0 && status != 1) std::abort();
  check_output(out_fd);
  return 0;
}
