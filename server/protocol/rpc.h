// What a handler answers with: a value, or an error that carries its JSON-RPC code and message
// and becomes the response in one place.
#ifndef FNRENUM_LSP_RPC_H
#define FNRENUM_LSP_RPC_H

#include <string>
#include <utility>
#include <variant>

namespace fnrenum::lsp {

// JSON-RPC's and the protocol's error codes.
inline constexpr int parse_error = -32700;
inline constexpr int invalid_request = -32600;
inline constexpr int method_not_found = -32601;
inline constexpr int invalid_params = -32602;
inline constexpr int internal_error = -32603;
inline constexpr int server_not_initialized = -32002;
inline constexpr int content_modified = -32801;

struct rpc_error {
  int code;
  std::string message;
};

// A bad field of a request's params.
inline rpc_error bad_params(std::string message) {
  return {invalid_params, std::move(message)};
}

// A T, or the error that took its place.
template <typename T>
class expected {
 public:
  expected(T value) : v_(std::move(value)) {}  // NOLINT: a value converts implicitly
  expected(rpc_error e) : v_(std::move(e)) {}  // NOLINT: so does an error

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& operator*() { return std::get<0>(v_); }
  const T& operator*() const { return std::get<0>(v_); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  const rpc_error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, rpc_error> v_;
};

// The value of a handler that answers nothing.
struct nothing {};

}  // namespace fnrenum::lsp

#endif
