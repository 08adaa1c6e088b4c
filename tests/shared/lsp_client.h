// Drives fnrenum-lsp over pipes as an editor would: framed JSON-RPC messages in, responses and
// notifications out, standard error kept for the test to read.
#ifndef FNRENUM_TESTS_LSP_CLIENT_H
#define FNRENUM_TESTS_LSP_CLIENT_H

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fnrenum::lsp {

using json = nlohmann::json;

class lsp_client {
 public:
  // The server may take `address_space` bytes of memory at most, when it is not 0.
  explicit lsp_client(std::vector<std::string> args = {}, std::uint64_t address_space = 0);
  ~lsp_client();
  lsp_client(const lsp_client&) = delete;
  lsp_client& operator=(const lsp_client&) = delete;

  // Sends bytes as they are, a message framed, a request (returning its id) or a notification.
  void send_raw(const std::string& bytes);
  void send(const json& message);
  int send_request(const std::string& method, json params);
  void notify(const std::string& method, json params);

  // The next message from the server, or nothing within the timeout; or its body unparsed.
  std::optional<json> receive(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::optional<std::string> receive_body(
      std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Sends a request and returns its response; notifications that come first are kept for
  // diagnostics().
  json request(const std::string& method, json params);
  // The next publishDiagnostics for uri, received or kept.
  std::optional<json> diagnostics(const std::string& uri,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // The params of the next notification of `method`, received or kept.
  std::optional<json> notification(const std::string& method,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // initialize and initialized with these capabilities, offering utf-8 too when asked to;
  // returns the initialize result.
  json start(bool offer_utf8 = false, json capabilities = json::object(),
             json client_info = nullptr);
  void open(const std::string& uri, const std::string& text, int version = 1,
            const std::string& language = "text");

  // Closes the server's input, then waits for it to exit; returns its exit status, -1 when it
  // did not exit in time and had to be killed.
  int finish(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  int pid() const { return pid_; }
  // A line of the server's /proc status in bytes: "VmRSS" its resident memory now, "VmHWM" its
  // peak.
  std::uint64_t memory(const std::string& field) const;
  // What the server wrote to standard error so far.
  std::string errors();

 private:
  bool read_some(std::chrono::milliseconds timeout);
  std::optional<json> next_params(const std::function<bool(const json&)>& is_for,
                                  std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  int err_ = -1;
  std::string in_;
  std::string stderr_;
  std::deque<json> kept_;
  int next_id_ = 1;
  int status_ = -2;
};

// Applies text edits, given in the encoding `utf8` says, to text.
std::string apply_edits(const std::string& text, const json& edits, bool utf8);

}  // namespace fnrenum::lsp

#endif
