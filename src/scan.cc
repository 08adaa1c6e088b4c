#include "scan.h"

#include <array>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace fnrenum {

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

void byte_scanner::load() {
  mask_ = 0;
  if (end_ - base_ >= 64) {
#ifdef __SSE2__
    const __m128i c = _mm_set1_epi8(c_);
    for (int i = 0; i < 4; ++i) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base_ + 16 * i));
      auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c)));
      mask_ |= static_cast<std::uint64_t>(bits) << (16 * i);
    }
    return;
#endif
  }
  std::ptrdiff_t n = end_ - base_ < 64 ? end_ - base_ : 64;
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    mask_ |= static_cast<std::uint64_t>(base_[i] == c_) << i;
  }
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
#define FNRENUM_HAVE_AVX2 1
// Byte lanes count up to 255 matches each, then are summed eight at a time.
__attribute__((target("avx2"))) std::uint64_t count_line_feeds_avx2(const char*& p,
                                                                    const char* end) {
  std::uint64_t n = 0;
  const __m256i lf = _mm256_set1_epi8('\n');
  while (end - p >= 32) {
    std::size_t blocks = static_cast<std::size_t>(end - p) / 32;
    if (blocks > 255) blocks = 255;
    __m256i acc = _mm256_setzero_si256();
    for (std::size_t i = 0; i < blocks; ++i, p += 32) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      acc = _mm256_sub_epi8(acc, _mm256_cmpeq_epi8(v, lf));
    }
    __m256i sums = _mm256_sad_epu8(acc, _mm256_setzero_si256());
    n += static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) +
         static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 1)) +
         static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 2)) +
         static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 3));
  }
  return n;
}

const bool have_avx2 = __builtin_cpu_supports("avx2");
#endif

}  // namespace

std::uint64_t count_line_feeds(const char* p, const char* end) {
  std::uint64_t n = 0;
#ifdef FNRENUM_HAVE_AVX2
  if (have_avx2) n = count_line_feeds_avx2(p, end);
#endif
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    std::size_t blocks = static_cast<std::size_t>(end - p) / 16;
    if (blocks > 255) blocks = 255;
    __m128i acc = _mm_setzero_si128();
    for (std::size_t i = 0; i < blocks; ++i, p += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(v, lf));
    }
    __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
    n += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
         static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  for (; p != end; ++p) n += *p == '\n';
  return n;
}

}  // namespace fnrenum
