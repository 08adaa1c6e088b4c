#include "message_json.h"

#include <string>
#include <utility>
#include <vector>

namespace fnrenum::lsp {

namespace {

using json = nlohmann::json;

// Builds the value as the library's own builder does, but moving strings and keys in, and
// refusing arrays and objects nested deeper than any message has them, each of which would
// cost tens of bytes a byte of input.
class value_builder {
 public:
  static constexpr std::size_t max_depth = 1000;

  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  explicit value_builder(json& root) : root_(root) {}

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(number_integer_t v) { return put(v); }
  bool number_unsigned(number_unsigned_t v) { return put(v); }
  bool number_float(number_float_t v, const string_t&) { return put(v); }
  bool string(string_t& v) { return put(std::move(v)); }
  bool binary(binary_t& v) { return put(json::binary(std::move(v))); }
  bool start_object(std::size_t) {
    if (open_.size() == max_depth) return false;
    put(json::object());
    open_.push_back(last_);
    return true;
  }
  bool key(string_t& k) {
    slot_ = &(*open_.back())[std::move(k)];
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    if (open_.size() == max_depth) return false;
    put(json::array());
    open_.push_back(last_);
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  // Puts v where the next value goes: the root, the end of the open array, or the object slot
  // of the last key.
  bool put(json v) {
    if (open_.empty()) {
      root_ = std::move(v);
      last_ = &root_;
    } else if (open_.back()->is_array()) {
      open_.back()->push_back(std::move(v));
      last_ = &open_.back()->back();
    } else {
      *slot_ = std::move(v);
      last_ = slot_;
    }
    return true;
  }

  json& root_;
  std::vector<json*> open_;  // the arrays and objects being filled, innermost last
  json* slot_ = nullptr;
  json* last_ = nullptr;
};

}  // namespace

bool parse_body(message_reader& in, json* out) {
  value_builder builder(*out);
  return json::sax_parse(in.body_begin(), in.body_end(), &builder);
}

}  // namespace fnrenum::lsp
