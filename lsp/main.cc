// fnrenum-lsp: the language server for fnrenum's footnotes, speaking the Language Server
// Protocol on standard input and output.
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fd_sink.h"
#include "seed.h"
#include "server.h"
#include "transport.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--stdio") != 0) {
      std::fprintf(stderr,
                   "usage: fnrenum-lsp [--stdio]\n"
                   "A language server for fnrenum's footnotes, on standard input and output.\n");
      return 2;
    }
  }
  // A client that has gone is seen as a failed write, not a signal.
  signal(SIGPIPE, SIG_IGN);
  fnrenum::lsp::fd_input in_fd(STDIN_FILENO);
  fnrenum::lsp::message_reader in(in_fd);
  fnrenum::fd_sink out_fd(STDOUT_FILENO);
  fnrenum::lsp::message_writer out(out_fd);
  fnrenum::lsp::server s(in, out, fnrenum::random_seed());
  return s.run();
}
