#include "ref_map.h"

namespace fnrenum {

namespace {

// The flat arrays start with room for numbers below this, and may always grow to twice it.
constexpr std::size_t min_direct = 512;
// Beyond that they cover numbers below this many times the count of numbers held.
constexpr std::uint64_t direct_per_number = 4;

}  // namespace

ref_map::ref_map(std::uint64_t seed)
    : direct_(min_direct),
      lines_(min_direct),
      hashed_(next_key(seed)),
      wide_(next_key(seed)),
      repeated_(next_key(seed)) {}

void ref_map::clear() {
  if (direct_.size() > 8 * min_direct || direct_.empty() || lines_.empty()) {
    direct_ = zeroed_array<std::uint32_t>(min_direct);
    lines_ = zeroed_array<std::uint32_t>(min_direct);
    if (direct_.empty() || lines_.empty()) {  // no room even for these: all goes to hashed_
      direct_ = zeroed_array<std::uint32_t>();
      lines_ = zeroed_array<std::uint32_t>();
    }
  } else {
    direct_.zero();
    lines_.zero();
  }
  direct_used_ = 0;
  hashed_.clear();
  hashed_used_ = 0;
  wide_.clear();
  repeated_.clear();
  out_of_memory_ = false;
}

template <typename V>
V* ref_map::insert_into(keyed_table<V>& table, std::uint32_t n) {
  bool added;
  V* v = table.insert(n, &added);
  if (v == nullptr) out_of_memory_ = true;
  return v;
}

// Inserts n, which is not held, with no number yet.
ref_map::place ref_map::insert(std::uint32_t n) {
  if (n >= direct_.size()) grow_direct(n);
  if (n < direct_.size()) {
    ++direct_used_;
    return {&direct_[n], &lines_[n]};
  }
  entry* e = insert_into(hashed_, n);
  if (e == nullptr) {
    scratch_ = {};
    e = &scratch_;
  }
  ++hashed_used_;
  return {&e->number, &e->line};
}

ref_map::place ref_map::locate(std::uint32_t n) {
  if (n < direct_.size()) {
    if (direct_[n] != 0) return {&direct_[n], &lines_[n]};
  } else if (entry* e = hashed_.find(n)) {
    return {&e->number, &e->line};
  }
  return insert(n);
}

// Grows the flat arrays to cover n, where the count of numbers held allows it, and copies into
// them the numbers of the hash table that they then cover. Growing at once to the whole
// allowance makes the count double between growths, so that the copying costs a constant per
// number in all; the copied slots stay in the hash table, dead, until it next grows.
bool ref_map::grow_direct(std::uint32_t n) {
  std::uint64_t allowed = (size() + 1) * direct_per_number;
  std::uint64_t limit = 2 * min_direct;
  while (limit * 2 <= allowed) limit *= 2;
  if (n >= limit || limit <= direct_.size()) return false;
  // The lines first: should the numbers then fail to grow, a longer array of lines is harmless.
  if (!lines_.grow(static_cast<std::size_t>(limit)) ||
      !direct_.grow(static_cast<std::size_t>(limit))) {
    return false;  // the hash table takes n instead
  }
  hashed_.for_each([&](std::uint32_t k, const entry& e) {
    if (k >= limit) return;
    direct_[k] = e.number;
    lines_[k] = e.line;
    ++direct_used_;
    --hashed_used_;
  });
  hashed_.set_floor(static_cast<std::uint32_t>(limit));
  return true;
}

std::uint64_t ref_map::first_line(std::uint32_t n, std::uint32_t e, std::uint32_t line) const {
  if ((e & number_mask) != wide) return line;
  const wide_entry* w = wide_.find(n);
  return w != nullptr ? w->line : 0;
}

void ref_map::store(std::uint32_t n, place p, std::uint64_t number, std::uint64_t line) {
  std::uint32_t flags = *p.number & ~number_mask;
  if ((*p.number & number_mask) != wide && number < wide && line <= UINT32_MAX) {
    *p.number = flags | static_cast<std::uint32_t>(number);
    *p.line = static_cast<std::uint32_t>(line);
    return;
  }
  // Once wide, an entry stays so: its numbers only grow.
  *p.number = flags | wide;
  *p.line = 0;
  if (wide_entry* w = insert_into(wide_, n)) *w = wide_entry{number, line};
}

std::uint64_t ref_map::define(std::uint32_t n, std::uint64_t number, std::uint64_t line) {
  place p = locate(n);
  std::uint64_t first = (*p.number & number_mask) != 0 ? first_line(n, *p.number, *p.line) : 0;
  store(n, p, number, first != 0 ? first : line);
  if (first != 0) {
    if (std::uint64_t* last = insert_into(repeated_, n)) *last = line;
  }
  return first;
}

}  // namespace fnrenum
