// Writes the benchmark corpora: footnoted prose of a given size, reproducibly (fixed seed).
//
//   gen prose SIZE_MIB FILE    lines of ~90 bytes, a reference every ~150 bytes, 5,000 notes
//   gen one-line SIZE_MIB FILE the body as a single line, 1,000 notes
//   gen many COUNT DIR         COUNT files of 2 to 4 KiB each
//   gen table NOTES FILE       NOTES distinct notes, a 64 MiB body citing them at random
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class rng {
 public:
  explicit rng(std::uint64_t seed) : s_(seed) {}
  std::uint64_t next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return s_ * 0x2545f4914f6cdd1dull;
  }
  std::uint64_t below(std::uint64_t n) { return next() % n; }

 private:
  std::uint64_t s_;
};

const char* const words[] = {
    "the",     "of",     "honey",  "city",      "bees",    "and",       "roof",    "garden",
    "in",      "a",      "survey", "colony",    "forage",  "is",        "to",      "lime",
    "clover",  "season", "report", "beekeeper", "with",    "hive",      "pollen",  "which",
    "flowers", "park",   "urban",  "district",  "samples", "wild",      "that",    "nectar",
    "found",   "more",   "than",   "around",    "spring",  "summer",    "London",  "Paris",
    "data",    "as",     "by",     "trees",     "its",     "kilometre", "journal", "table",
};
constexpr int word_count = sizeof words / sizeof words[0];

class writer {
 public:
  explicit writer(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {
    if (f_ == nullptr) {
      std::perror(path.c_str());
      std::exit(1);
    }
    buf_.reserve(1 << 20);
  }
  ~writer() {
    flush();
    if (std::fclose(f_) != 0) std::exit(1);
  }
  void put(const char* s, std::size_t n) {
    buf_.append(s, n);
    if (buf_.size() >= (1 << 20)) flush();
  }
  void put(const std::string& s) { put(s.data(), s.size()); }
  void number(std::uint64_t v) {
    char b[24];
    put(b, static_cast<std::size_t>(std::snprintf(b, sizeof b, "%llu", (unsigned long long)v)));
  }
  std::uint64_t written() const { return total_ + buf_.size(); }

 private:
  void flush() {
    if (std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size()) std::exit(1);
    total_ += buf_.size();
    buf_.clear();
  }
  std::FILE* f_;
  std::string buf_;
  std::uint64_t total_ = 0;
};

// Prose of about `size` bytes citing notes[0..n) at random; line_length 0 writes one line.
void body(writer& w, rng& r, std::uint64_t size, const std::vector<std::uint32_t>& notes,
          int line_length) {
  int column = 0;
  std::uint64_t since_ref = 0;
  while (w.written() < size) {
    const char* word = words[r.below(word_count)];
    std::size_t n = std::strlen(word);
    w.put(word, n);
    column += static_cast<int>(n);
    since_ref += n + 1;
    if (since_ref >= 120 + r.below(60)) {
      w.put("[", 1);
      w.number(notes[r.below(notes.size())]);
      w.put("]", 1);
      since_ref = 0;
    }
    if (line_length > 0 && column >= line_length - 8 + static_cast<int>(r.below(8))) {
      w.put(".\n", 2);
      column = 0;
    } else {
      w.put(" ", 1);
      ++column;
    }
  }
  w.put(".\n", 2);
}

void section(writer& w, rng& r, const std::vector<std::uint32_t>& notes) {
  w.put("@footnote:\n");
  for (std::uint32_t n : notes) {
    w.put("[", 1);
    w.number(n);
    w.put("] ", 2);
    for (int i = 0; i < 4; ++i) {
      w.put(words[r.below(word_count)]);
      w.put(" ", 1);
    }
    w.put("see also [", 10);
    w.number(notes[r.below(notes.size())]);
    w.put("].\n", 3);
  }
}

// n distinct footnote numbers from 1..range, shuffled.
std::vector<std::uint32_t> notes(rng& r, std::uint32_t n, std::uint32_t range) {
  std::vector<std::uint32_t> all(range);
  for (std::uint32_t i = 0; i < range; ++i) all[i] = i + 1;
  for (std::uint32_t i = 0; i < n; ++i) std::swap(all[i], all[i + r.below(range - i)]);
  all.resize(n);
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: gen prose|one-line|many|table N PATH\n");
    return 2;
  }
  std::string kind = argv[1];
  std::uint64_t n = std::strtoull(argv[2], nullptr, 10);
  std::string path = argv[3];
  rng r(20261223);
  if (kind == "prose" || kind == "one-line") {
    bool one = kind == "one-line";
    std::vector<std::uint32_t> ns = notes(r, one ? 1000 : 5000, one ? 1000 : 5000);
    writer w(path);
    body(w, r, n << 20, ns, one ? 0 : 90);
    section(w, r, ns);
  } else if (kind == "many") {
    for (std::uint64_t i = 0; i < n; ++i) {
      std::vector<std::uint32_t> ns = notes(r, 8, 12);
      char name[32];
      std::snprintf(name, sizeof name, "/%05llu.txt", (unsigned long long)i);
      writer w(path + name);
      body(w, r, 1536 + r.below(2048), ns, 90);
      section(w, r, ns);
    }
  } else if (kind == "table") {
    std::vector<std::uint32_t> ns =
        notes(r, static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(2 * n));
    writer w(path);
    body(w, r, std::uint64_t{64} << 20, ns, 90);
    section(w, r, ns);
  } else {
    std::fprintf(stderr, "gen: unknown corpus %s\n", kind.c_str());
    return 2;
  }
  return 0;
}
