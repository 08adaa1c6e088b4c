#include "message_json.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "json_writer.h"

namespace fnrenum::lsp {

namespace {

using json = nlohmann::json;

// Builds the value as the library's own builder does, but moving strings and keys in, and
// refusing arrays and objects nested deeper than any message has them, each of which would
// cost tens of bytes a byte of input.
//
// When memory runs out for a string, the parse stops inside it; the builder then knows where
// in the value the string stood, so that the parse can go on past it (see resume_prefix).
class value_builder {
 public:
  static constexpr std::size_t max_depth = 1000;

  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  value_builder(json& root, captured_changes& changes) : root_(root), changes_(changes) {}

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(number_integer_t v) { return put(v); }
  bool number_unsigned(number_unsigned_t v) { return put(v); }
  bool number_float(number_float_t v, const string_t&) { return put(v); }
  bool string(string_t& v) { return put(std::move(v)); }
  bool binary(binary_t& v) { return put(json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(json::value_t::object); }
  bool key(string_t& k) {
    in_callback_ = true;
    key_ = k;
    slot_ = &(*open_.back().value)[std::move(k)];
    expect_key_ = false;
    in_callback_ = false;
    return true;
  }
  bool end_object() {
    close();
    return taken();
  }
  bool start_array(std::size_t) { return open(json::value_t::array); }
  bool end_array() {
    close();
    return taken();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  // Whether the last parse stopped in one of these callbacks rather than in the library's
  // reading of a token.
  bool stopped_in_callback() const { return in_callback_; }

  // JSON text that opens again every array and object still open, with their keys, and then
  // stands for the string the parse stopped in: null for a value, a key of its own for a key.
  // Followed by what the input holds after that string, it is JSON again, and parsed with
  // resume() it goes on filling the same value.
  std::string resume_prefix() const;
  void resume() {
    descend_ = open_.size();
    open_.clear();
  }

 private:
  struct open_value {
    json* value;
    std::string key;  // the key it stands under in the object around it
  };

  bool open(json::value_t type);
  bool close() {
    open_.pop_back();
    expect_key_ = !open_.empty() && open_.back().value->is_object();
    return true;
  }
  // Whether the innermost open value is params.contentChanges.
  bool in_changes() const {
    return open_.size() == 3 && open_[2].value->is_array() && open_[2].key == "contentChanges" &&
           open_[1].key == "params" && open_[0].value == &root_;
  }
  // After a value is complete: an entry of params.contentChanges is read into a change, and its
  // value let go.
  bool taken() {
    if (!in_changes()) return true;
    in_callback_ = true;
    json& entry = open_.back().value->back();
    std::size_t i = open_.back().value->size() - 1;
    if (!changes_.error) {
      expected<text_change> c =
          read_change(entry, "params.contentChanges[" + std::to_string(i) + "]");
      if (c) {
        changes_.changes.push_back(std::move(*c));
      } else {
        changes_.error = c.error();
      }
    }
    changes_.captured = true;
    entry = nullptr;
    in_callback_ = false;
    return true;
  }
  // Puts v where the next value goes: the root, the end of the open array, or the object slot
  // of the last key.
  bool put(json v) {
    in_callback_ = true;
    if (open_.empty()) {
      root_ = std::move(v);
      last_ = &root_;
    } else if (open_.back().value->is_array()) {
      open_.back().value->push_back(std::move(v));
      last_ = &open_.back().value->back();
      in_callback_ = false;
      // An object or array is read once it is closed.
      return last_->is_structured() || taken();
    } else {
      *slot_ = std::move(v);
      last_ = slot_;
      expect_key_ = true;
    }
    in_callback_ = false;
    return true;
  }
  // Where the next value goes, when it is there already: the value a resumed parse opens again.
  json* existing() {
    if (open_.empty()) return &root_;
    if (open_.back().value->is_array()) return &open_.back().value->back();
    return slot_;
  }

  json& root_;
  captured_changes& changes_;
  std::vector<open_value> open_;  // the arrays and objects being filled, innermost last
  json* slot_ = nullptr;
  json* last_ = nullptr;
  std::string key_;          // the last key
  bool expect_key_ = false;  // the next string in the innermost object is a key
  bool in_callback_ = false;
  std::size_t descend_ = 0;  // arrays and objects that a resumed parse opens again
};

bool value_builder::open(json::value_t type) {
  if (descend_ > 0) {
    --descend_;
    open_.push_back({existing(), key_});
    expect_key_ = type == json::value_t::object;
    return true;
  }
  if (open_.size() == max_depth) return false;
  std::string key = !open_.empty() && open_.back().value->is_object() ? key_ : std::string();
  put(type == json::value_t::object ? json::object() : json::array());
  in_callback_ = true;
  open_.push_back({last_, std::move(key)});
  in_callback_ = false;
  expect_key_ = type == json::value_t::object;
  return true;
}

// The JSON text of a string, written as the server writes its own messages: the library's
// serializer is not wanted in this unit, where it would take from the inlining of the reader.
std::string quoted(const std::string& s) {
  json_writer w;
  w.string(s);
  return w.take();
}

std::string value_builder::resume_prefix() const {
  std::string prefix;
  for (std::size_t i = 0; i < open_.size(); ++i) {
    if (i > 0 && open_[i - 1].value->is_object()) prefix += quoted(open_[i].key) + ":";
    prefix += open_[i].value->is_object() ? '{' : '[';
  }
  if (open_.empty()) return "null";
  if (!open_.back().value->is_object()) return prefix + "null";
  // A key that could not be held is replaced by one that no message has.
  return prefix + (expect_key_ ? "\"\\u0000\"" : quoted(key_) + ":null");
}

// Reads past the rest of the JSON string the parse stopped in; false when the body ends first.
bool skip_string(message_reader& in) {
  bool escaped = in.in_escape();
  for (auto it = in.body_begin(); it != in.body_end(); ++it) {
    char c = *it;
    if (escaped) {
      escaped = false;
    } else if (c == '\\') {
      escaped = true;
    } else if (c == '"') {
      ++it;
      return true;
    }
  }
  return false;
}

}  // namespace

body_read parse_body(message_reader& in, json* out, captured_changes* changes) {
  value_builder builder(*out, *changes);
  try {
    return json::sax_parse(in.body_begin(), in.body_end(), &builder) ? body_read::parsed
                                                                     : body_read::not_json;
  } catch (const std::bad_alloc&) {
  }
  // Each string that memory runs out for is dropped, and the parse goes on after it.
  for (;;) {
    if (builder.stopped_in_callback() || !skip_string(in)) return body_read::out_of_memory;
    in.push_front(builder.resume_prefix());
    builder.resume();
    try {
      json::sax_parse(in.body_begin(), in.body_end(), &builder);
      return body_read::out_of_memory;
    } catch (const std::bad_alloc&) {
    }
  }
}

}  // namespace fnrenum::lsp
