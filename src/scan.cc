#include "scan.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace fnrenum {

void byte_scanner::load() {
  mask_ = 0;
  if (end_ - base_ >= (then_ != 0 ? 65 : 64)) {
#ifdef __SSE2__
    const __m128i c = _mm_set1_epi8(c_);
    const __m128i then = _mm_set1_epi8(then_);
    const __m128i fold = _mm_set1_epi8(0x20);
    const __m128i nine = _mm_set1_epi8(9);
    for (int i = 0; i < 4; ++i) {
      const char* at = base_ + 16 * i;
      __m128i hit = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), c);
      if (then_ == any_digit) {
        // A digit is a byte whose distance above '0', unsigned, is at most 9.
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
        __m128i above = _mm_sub_epi8(next, then);
        hit = _mm_and_si128(hit, _mm_cmpeq_epi8(_mm_min_epu8(above, nine), above));
      } else if (then_ != 0) {
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
        hit = _mm_and_si128(hit, _mm_cmpeq_epi8(_mm_or_si128(next, fold), then));
      }
      auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(hit));
      mask_ |= static_cast<std::uint64_t>(bits) << (16 * i);
    }
    return;
#endif
  }
  std::ptrdiff_t n = end_ - base_ < 64 ? end_ - base_ : 64;
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    bool followed = then_ == 0 || base_ + i + 1 == end_ ||
                    (then_ == any_digit ? is_digit(base_[i + 1]) : (base_[i + 1] | 0x20) == then_);
    mask_ |= static_cast<std::uint64_t>(base_[i] == c_ && followed) << i;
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

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when the ten bytes at p read "@footnote:" with case ignored.
bool folded_marker_at(const char* p) {
  static_assert(marker_size == 10, "the word below is the marker's eight letters");
  std::uint64_t word, letters;
  std::memcpy(&word, p + 1, 8);
  std::memcpy(&letters, marker + 1, 8);
  // Or-ing in 0x20 lowers a capital letter and leaves a lower-case one as it is.
  return p[0] == '@' && (word | 0x2020202020202020ull) == letters && p[9] == ':';
}

}  // namespace

const char* marker_finder::feed(const char* b, const char* end) {
  const char* p = b;
  if (matched_ != 0) p = read_candidate(b, b, end);
  byte_scanner ats(p, end, '@', true, 'f');
  while (!found()) {
    const char* at = ats.next();
    if (at == nullptr) break;
    // Most at signs begin no marker: tell them by the bytes after first, where they are here.
    if (at < p || (end - at >= 10 && !folded_marker_at(at)) || !at_line_start(b, at)) continue;
    p = read_candidate(b, at, end);
  }
  if (found()) return p;
  // Whether the block's unfinished last line is blank so far, for a candidate in the next.
  const char* s = end;
  while (s != b && is_blank(s[-1])) --s;
  if (s == b) {
    empty_so_far_ = empty_so_far_ && s == end;
  } else {
    blank_so_far_ = s[-1] == '\n';
    empty_so_far_ = s == end && s[-1] == '\n';
  }
  candidate_ = nullptr;  // a candidate read on in the next block is on that block's first line
  line_ += count_line_feeds(b, end);
  offset_ += static_cast<std::uint64_t>(end - b);
  return end;
}

void marker_finder::finish() {
  if (!found() && matched_ == marker_size) {
    end_candidate(nullptr);
    if (found()) section_start_ = offset_;
  }
  matched_ = 0;
}

bool marker_finder::at_line_start(const char* b, const char* at) {
  const char* s = at;
  while (s != b && is_blank(s[-1])) --s;
  if (s != b ? s[-1] != '\n' : !blank_so_far_) return false;
  exact_ = s == at && (at != b || empty_so_far_);
  last_was_cr_ = false;
  candidate_ = at;
  return true;
}

// Reads the candidate line on from p, which is its at sign or, for a candidate from an earlier
// block, the block's start. Returns where the search goes on.
const char* marker_finder::read_candidate(const char* b, const char* p, const char* end) {
  if (matched_ == 0 && end - p >= 10) {
    // feed() has already matched these ten bytes, case ignored, with folded_marker_at.
    exact_ = exact_ && std::memcmp(p, marker, marker_size) == 0;
    matched_ = marker_size;
    p += marker_size;
  }
  for (; p != end; ++p) {
    char c = *p;
    if (matched_ < marker_size) {
      if (lower(c) != marker[matched_]) break;
      exact_ = exact_ && c == marker[matched_];
      ++matched_;
    } else if (c == '\n') {
      end_candidate(b);
      matched_ = 0;
      if (found()) section_start_ = offset_ + static_cast<std::uint64_t>(p + 1 - b);
      return p + 1;
    } else if (is_blank(c)) {
      exact_ = false;
      last_was_cr_ = c == '\r';
    } else {
      break;
    }
  }
  if (p != end) matched_ = 0;
  return p;
}

// The candidate's line has ended after the whole of "@footnote:" and blanks: it is the marker
// or a look-alike. b is the current block, nullptr at end of input.
void marker_finder::end_candidate(const char* b) {
  if (!exact_ && lookalike_line_ != 0) return;
  std::uint64_t line = line_;
  if (candidate_ != nullptr) line += count_line_feeds(b, candidate_);
  if (exact_) {
    marker_line_ = line;
  } else {
    lookalike_line_ = line;
    lookalike_cr_ = last_was_cr_;
  }
}

}  // namespace fnrenum
