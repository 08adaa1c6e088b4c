/*
 * Runs the server as a child process joined by three pipes. Outgoing messages are framed and
 * written at once; incoming bytes gather in in_ until receive_body can cut a whole message from
 * them. Messages that turn up while another is awaited go to kept_, which next_params searches
 * before it reads more, but which receive does not look at. Standard error is collected by the
 * same read_some that reads messages. After finish nothing more can be sent.
 */
#include "lsp_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <tuple>

#include "plain_text.h"

#ifndef FNRENUM_LSP_BINARY
#define FNRENUM_LSP_BINARY "fnrenum-lsp"
#endif

namespace fnrenum::lsp {

namespace {

using clock = std::chrono::steady_clock;

void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;  // the server has gone; what it said is still read
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

lsp_client::lsp_client(std::vector<std::string> args, std::uint64_t address_space) {
  // Ignored for the whole process, so that writing to a server that has exited fails with EPIPE,
  // on which write_all returns quietly, instead of killing the test.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The server must not keep in[1] itself, or closing to_ in finish would never give it end of
    // input.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (address_space != 0) {
      rlimit limit = {address_space, address_space};
      setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<std::string> words;
    if (const char* wrapper = std::getenv("FNRENUM_WRAPPER")) {
      std::string w = wrapper;
      // Splits at spaces and drops empty words: "a  b" gives "a" and "b". There is no quoting, so
      // a wrapper's argument can't contain a space.
      for (std::size_t p = 0; p < w.size();) {
        std::size_t q = std::min(w.find(' ', p), w.size());
        if (q > p) words.push_back(w.substr(p, q - p));
        p = q + 1;
      }
    }
    words.push_back(FNRENUM_LSP_BINARY);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only if execvp fails. _exit skips the exit handlers copied from the parent, and
    // finish reports 127.
    _exit(127);
  }
  // With out[1] still open here, read_some would never see the end of the server's output.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  to_ = in[1];
  from_ = out[0];
  err_ = err[0];
  fcntl(err_, F_SETFL, O_NONBLOCK);
}

lsp_client::~lsp_client() {
  // -2 means finish has not yet reaped the child. Once it has, the pid may belong to another
  // process and must not be signalled.
  if (status_ == -2 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {to_, from_, err_}) {
    if (fd >= 0) close(fd);
  }
}

void lsp_client::send_raw(const std::string& bytes) {
  write_all(to_, bytes);
}

void lsp_client::send(const json& message) {
  std::string body = message.dump();
  // The length counts bytes of the UTF-8 body, not characters.
  send_raw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

int lsp_client::send_request(const std::string& method, json params) {
  int id = next_id_++;
  send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
  return id;
}

void lsp_client::notify(const std::string& method, json params) {
  send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

bool lsp_client::read_some(std::chrono::milliseconds timeout) {
  pollfd p[2] = {{from_, POLLIN, 0}, {err_, POLLIN, 0}};
  if (poll(p, 2, static_cast<int>(timeout.count())) <= 0) return false;
  char buf[65536];
  // Standard error comes first, so that it is read even when the server's output has ended and the
  // call returns false. A closed pipe may report POLLHUP without POLLIN, so any event counts.
  if (p[1].revents != 0) {
    ssize_t n = ::read(err_, buf, sizeof buf);
    if (n > 0) stderr_.append(buf, static_cast<std::size_t>(n));
  }
  if (p[0].revents != 0) {
    ssize_t n = ::read(from_, buf, sizeof buf);
    if (n <= 0) return false;
    in_.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<json> lsp_client::receive(std::chrono::milliseconds timeout) {
  std::optional<std::string> body = receive_body(timeout);
  if (!body) return std::nullopt;
  return json::parse(*body);
}

std::optional<std::string> lsp_client::receive_body(std::chrono::milliseconds timeout) {
  auto deadline = clock::now() + timeout;
  for (;;) {
    // For "Content-Length: 5" the first colon is at 14 and the blank line at 17, so " 5" is parsed
    // and the message is whole at 17 + 4 + 5 = 26 bytes. Bytes past it stay for the next call.
    std::size_t head = in_.find("\r\n\r\n");
    if (head != std::string::npos) {
      std::size_t colon = in_.find(':');
      std::size_t length = std::stoul(in_.substr(colon + 1, head - colon - 1));
      if (in_.size() >= head + 4 + length) {
        std::string body = in_.substr(head + 4, length);
        in_.erase(0, head + 4 + length);
        return body;
      }
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
    if (left.count() <= 0 || !read_some(left)) return std::nullopt;
  }
}

json lsp_client::request(const std::string& method, json params) {
  int id = send_request(method, std::move(params));
  while (std::optional<json> m = receive()) {
    // A request from the server may carry this same id; its method sets it apart from a response.
    // The timeout of receive starts again with each message, and when it runs out the result is a
    // null json.
    if (m->contains("id") && (*m)["id"] == id && !m->contains("method")) return *m;
    kept_.push_back(std::move(*m));
  }
  return json();
}

std::optional<json> lsp_client::diagnostics(const std::string& uri,
                                            std::chrono::milliseconds timeout) {
  return next_params(
      [&](const json& m) {
        return m.value("method", "") == "textDocument/publishDiagnostics" &&
               m["params"]["uri"] == uri;
      },
      timeout);
}

std::optional<json> lsp_client::notification(const std::string& method,
                                             std::chrono::milliseconds timeout) {
  return next_params([&](const json& m) { return m.value("method", "") == method; }, timeout);
}

std::optional<json> lsp_client::next_params(const std::function<bool(const json&)>& is_for,
                                            std::chrono::milliseconds timeout) {
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (is_for(*it)) {
      json params = (*it)["params"];
      kept_.erase(it);
      return params;
    }
  }
  auto deadline = clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
    // At zero, receive still hands over a whole message already in in_, so buffered ones are gone
    // through before giving up.
    std::optional<json> m = receive(std::max(left, std::chrono::milliseconds(0)));
    if (!m) return std::nullopt;
    if (is_for(*m)) return (*m)["params"];
    kept_.push_back(std::move(*m));
  }
}

std::uint64_t lsp_client::memory(const std::string& field) const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    // A line such as "VmRSS:  2048 kB" gives 2048 * 1024 = 2097152; stoull skips the blanks and
    // stops at the unit. The colon keeps a field from matching a longer name.
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

json lsp_client::start(bool offer_utf8, json caps, json client_info) {
  if (offer_utf8) caps["general"] = {{"positionEncodings", {"utf-8", "utf-16"}}};
  // Disabled actions shown, as VS Code shows them, unless the caps say otherwise: the warnings
  // are then the command line's, word for word.
  if (!caps.contains("textDocument") || !caps["textDocument"].contains("codeAction")) {
    caps["textDocument"]["codeAction"]["disabledSupport"] = true;
  }
  json params = {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", caps}};
  if (!client_info.is_null()) params["clientInfo"] = std::move(client_info);
  json r = request("initialize", params);
  notify("initialized", json::object());
  return r;
}

void lsp_client::open(const std::string& uri, const std::string& text, int version,
                      const std::string& language) {
  notify("textDocument/didOpen",
         {{"textDocument",
           {{"uri", uri}, {"languageId", language}, {"version", version}, {"text", text}}}});
}

int lsp_client::finish(std::chrono::milliseconds timeout) {
  if (to_ >= 0) {
    close(to_);
    to_ = -1;
  }
  auto deadline = clock::now() + timeout;
  for (;;) {
    int status;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // A death by signal 11 gives 139, as in a shell.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      status_ = -1;
      break;
    }
    // Reading on while waiting keeps the server from blocking on a full pipe, which would stop it
    // from exiting.
    read_some(std::chrono::milliseconds(10));
  }
  while (read_some(std::chrono::milliseconds(0))) {
  }
  return status_;
}

std::string lsp_client::errors() {
  while (read_some(std::chrono::milliseconds(0))) {
  }
  return stderr_;
}

std::string apply_edits(const std::string& text, const json& edits, bool utf8) {
  encoding enc = utf8 ? encoding::utf8 : encoding::utf16;
  struct span {
    std::uint64_t from, to;
    std::size_t index;  // inserts at one place appear in the order of the list
    std::string text;
  };
  std::vector<span> spans;
  for (const json& e : edits) {
    auto pos = [&](const json& p) {
      return plain_offset(
                 text, {p["line"].get<std::uint64_t>(), p["character"].get<std::uint64_t>()}, enc)
          .offset;
    };
    spans.push_back({pos(e["range"]["start"]), pos(e["range"]["end"]), spans.size(), e["newText"]});
  }
  // Edits are applied from the end back, so offsets taken in the original text stay right. For
  // inserts "A" then "B" at 5, B goes in first and A then lands before it, giving "AB".
  std::sort(spans.begin(), spans.end(), [](const span& a, const span& b) {
    return std::tie(a.from, a.to, a.index) > std::tie(b.from, b.to, b.index);
  });
  std::string out = text;
  for (const span& s : spans) out.replace(s.from, s.to - s.from, s.text);
  return out;
}

}  // namespace fnrenum::lsp
