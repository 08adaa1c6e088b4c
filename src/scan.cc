#include "scan.h"

#include <array>
#include <cstring>

namespace fnrenum {

const char* digit_run::feed(const char* p, const char* end) {
  if (significant_ == 0) {
    while (p != end && *p == '0') ++p, ++zeros_;
  }
  for (; p != end && is_digit(*p); ++p) {
    if (significant_ == max_significant) {
      too_long_ = true;
      return p;
    }
    value_ = value_ * 10 + static_cast<unsigned>(*p - '0');
    ++significant_;
  }
  return p;
}

int digit_run::write_as_written(sink& out) const {
  static constexpr auto zeros = [] {
    std::array<char, 4096> a{};
    for (char& c : a) c = '0';
    return a;
  }();
  if (int err = out.write("[", 1)) return err;
  for (std::uint64_t left = zeros_; left > 0;) {
    std::size_t n = left < zeros.size() ? static_cast<std::size_t>(left) : zeros.size();
    if (int err = out.write(zeros.data(), n)) return err;
    left -= n;
  }
  if (significant_ == 0) return 0;
  char buf[decimal_room];
  return out.write(buf, format_decimal(value_, buf));
}

std::size_t format_decimal(std::uint64_t v, char* buf) {
  char tmp[decimal_room];
  char* q = tmp + sizeof tmp;
  do {
    *--q = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  std::size_t n = static_cast<std::size_t>(tmp + sizeof tmp - q);
  std::memcpy(buf, q, n);
  return n;
}

std::uint64_t count_line_feeds(const char* p, const char* end) {
  std::uint64_t n = 0;
  for (; p != end; ++p) n += *p == '\n';
  return n;
}

}  // namespace fnrenum
