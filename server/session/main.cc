// fnrenum-lsp: the language server for fnrenum's footnotes, speaking the Language Server
// Protocol on standard input and output.
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "fd_sink.h"
#include "seed.h"
#include "server.h"
#include "transport.h"

namespace {

// The settings the arguments give, or nothing for an argument the server does not take.
std::optional<fnrenum::lsp::server_settings> read_arguments(int argc, char** argv) {
  fnrenum::lsp::server_settings s;
  constexpr const char encoding_option[] = "--position-encoding=";
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--stdio") == 0) continue;
    if (std::strncmp(a, encoding_option, sizeof encoding_option - 1) != 0) return std::nullopt;
    const char* value = a + sizeof encoding_option - 1;
    if (std::strcmp(value, "utf-8") == 0) {
      s.position_encoding = fnrenum::lsp::encoding::utf8;
    } else if (std::strcmp(value, "utf-16") == 0) {
      s.position_encoding = fnrenum::lsp::encoding::utf16;
    } else {
      return std::nullopt;
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<fnrenum::lsp::server_settings> settings = read_arguments(argc, argv);
  if (!settings) {
    std::fprintf(stderr,
                 "usage: fnrenum-lsp [--stdio] [--position-encoding=utf-8|utf-16]\n"
                 "A language server for fnrenum's footnotes, on standard input and output.\n");
    return 2;
  }
  // A client that has gone is seen as a failed write, not a signal.
  signal(SIGPIPE, SIG_IGN);
  fnrenum::lsp::fd_input in_fd(STDIN_FILENO);
  fnrenum::lsp::message_reader in(in_fd);
  fnrenum::fd_sink out_fd(STDOUT_FILENO);
  fnrenum::lsp::message_writer out(out_fd);
  fnrenum::lsp::server s(in, out, fnrenum::random_seed(), stderr, *settings);
  return s.run();
}
