// Writes the benchmark corpora: footnoted prose of a given size, reproducibly (fixed seed).
//
//   gen prose SIZE_MIB FILE    lines of ~90 bytes, a reference every ~150 bytes, 5,000 notes
//   gen one-line SIZE_MIB FILE the body as a single line, 1,000 notes
//   gen many COUNT DIR         COUNT files of 2 to 4 KiB each
//   gen table NOTES FILE       NOTES distinct notes, a 64 MiB body citing them at random
//   gen doc KIB FILE           one document of about KIB KiB, 60 notes
//
// Hostile inputs, each with a benign twin of the same size ("KIND-benign"):
//   gen collide-defs KIB FILE    definitions whose numbers share one home slot under a fixed
//                                multiply-shift hash (twin: random numbers)
//   gen collide-refs KIB FILE    such numbers as distinct references that name no footnote
//   gen collide-repeat KIB FILE  numbers k * 42043 - 1, each defined twice, which share one
//                                bucket of a prime-sized identity hash (twin: random numbers)
//   gen at-lines KIB FILE        lines "@"; at-params: "@param x"; at-lookalike: " @FootNote: ";
//                                at-blanks: 60 blanks then "@" (twins: "a" for "@")
//   gen warned COUNT DIR         COUNT files with 101 warnings each (twin: the same notes, all
//                                referenced, no warning)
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

// Numbers 1..2^31 that share a home under key * 0x9e3779b1 >> (32 - bits), at every size.
std::vector<std::uint32_t> colliding(std::size_t n) {
  std::uint64_t inverse = 1;  // of 0x9e3779b1 modulo 2^32, by Newton's iteration
  for (int i = 0; i < 5; ++i) inverse = inverse * (2 - 0x9e3779b1ull * inverse) & 0xffffffffull;
  std::vector<std::uint32_t> out;
  for (std::uint64_t p = 1; out.size() < n; ++p) {
    std::uint64_t key = p * inverse & 0xffffffffull;  // a table key is the number plus one
    if (key >= 1 && key - 1 <= 2147483647) out.push_back(static_cast<std::uint32_t>(key - 1));
  }
  return out;
}

std::vector<std::uint32_t> random_numbers(rng& r, std::size_t n) {
  std::vector<std::uint32_t> out(n);
  for (std::uint32_t& v : out) v = static_cast<std::uint32_t>(r.below(2147483648u));
  return out;
}

// Lines lead + "[N]" + tail for each number, after the marker, until about size bytes.
void numbered_lines(writer& w, const std::vector<std::uint32_t>& ns, int times, std::uint64_t size,
                    const char* lead, const char* tail) {
  w.put("@footnote:\n");
  for (std::size_t i = 0; i < ns.size() && w.written() < size; ++i) {
    for (int t = 0; t < times; ++t) {
      w.put(lead);
      w.put("[", 1);
      w.number(ns[i]);
      w.put("]", 1);
      w.put(tail);
    }
  }
}

int hostile(const std::string& kind, std::uint64_t size, const std::string& path, rng& r) {
  std::string base = kind;
  bool benign = false;
  if (base.size() > 7 && base.compare(base.size() - 7, 7, "-benign") == 0) {
    base.resize(base.size() - 7);
    benign = true;
  }
  writer w(path);
  std::size_t most = static_cast<std::size_t>(size / 4);
  if (base == "collide-defs" || base == "collide-refs") {
    std::size_t n = most / (base == "collide-defs" ? 4 : 3);
    std::vector<std::uint32_t> ns = benign ? random_numbers(r, n) : colliding(n);
    if (base == "collide-defs") {
      numbered_lines(w, ns, 1, size, "", " note\n");
    } else {
      // Indented, so that no line is a definition line: every number names no footnote.
      numbered_lines(w, ns, 1, size, " ", "\n");
    }
  } else if (base == "collide-repeat") {
    std::size_t n = most / 4;
    std::vector<std::uint32_t> ns(n);
    for (std::size_t k = 1; k <= n; ++k) {
      ns[k - 1] = benign ? static_cast<std::uint32_t>(r.below(2147483648u))
                         : static_cast<std::uint32_t>((k * 42043 - 1) % 2147483648u);
    }
    numbered_lines(w, ns, 2, size, "", "\n");
  } else if (base == "at-lines" || base == "at-params" || base == "at-lookalike" ||
             base == "at-blanks") {
    std::string line = base == "at-lines"       ? "@\n"
                       : base == "at-params"    ? "@param x\n"
                       : base == "at-lookalike" ? " @FootNote: \n"
                                                : std::string(60, ' ') + "@\n";
    if (benign) line[line.find('@')] = 'a';
    while (w.written() < size) w.put(line);
  } else {
    std::fprintf(stderr, "gen: unknown corpus %s\n", kind.c_str());
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: gen KIND N PATH (see the top of gen.cc)\n");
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
  } else if (kind == "doc") {
    std::vector<std::uint32_t> ns = notes(r, 60, 60);
    writer w(path);
    body(w, r, (n << 10) - 60 * 40, ns, 90);
    section(w, r, ns);
  } else if (kind == "warned" || kind == "warned-benign") {
    for (std::uint64_t i = 0; i < n; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/%05llu.txt", (unsigned long long)i);
      writer w(path + name);
      for (int k = 1; k <= 101; ++k) {
        w.put(kind == "warned" ? "text " : "[");
        w.number(static_cast<std::uint64_t>(k));
        w.put(kind == "warned" ? " " : "]");
      }
      w.put("\n@footnote:\n");
      for (int k = 1; k <= 101; ++k) {  // in "warned", each one never referenced
        w.put("[", 1);
        w.number(static_cast<std::uint64_t>(k));
        w.put("] note\n");
      }
    }
  } else {
    return hostile(kind, n << 10, path, r);
  }
  return 0;
}
