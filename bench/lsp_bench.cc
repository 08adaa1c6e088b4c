// fnrenum-lsp's latencies through the real protocol, over pipes, as an editor sees them:
// opening a document and a one-character change to diagnostics, formatting, a burst of changes,
// the footnote features at a reference, and a 64 MiB document with 100,000 notes; with the
// server's peak memory.
// Usage: lsp_bench BOOK [RUNS [line-ends|many-edits|memory]]   BOOK: a footnoted book of about 1
// MB, its marker put in; line-ends, many-edits, memory: those rows alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lsp_client.h"

namespace {

using fnrenum::lsp::json;
using fnrenum::lsp::lsp_client;
using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

json change_message(const std::string& uri, int version, int line, int character, int end_character,
                    const std::string& text) {
  json range = {{"start", {{"line", line}, {"character", character}}},
                {"end", {{"line", line}, {"character", end_character}}}};
  return {{"jsonrpc", "2.0"},
          {"method", "textDocument/didChange"},
          {"params",
           {{"textDocument", {{"uri", uri}, {"version", version}}},
            {"contentChanges", {{{"range", range}, {"text", text}}}}}}};
}

json open_message(const std::string& uri, const std::string& text) {
  return {
      {"jsonrpc", "2.0"},
      {"method", "textDocument/didOpen"},
      {"params",
       {{"textDocument", {{"uri", uri}, {"languageId", "text"}, {"version", 1}, {"text", text}}}}}};
}

std::string framed(const json& message) {
  std::string body = message.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Waits for the diagnostics of `version`, dropping any earlier ones.
bool diagnostics_of(lsp_client& c, const std::string& uri, int version) {
  while (std::optional<json> d = c.diagnostics(uri)) {
    if ((*d)["version"] == version) return true;
  }
  return false;
}

// The server's peak resident memory, in bytes.
double peak_rss(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) * 1024;
  }
  return 0;
}

// 64 MiB of prose citing 100,000 notes at random, then their definitions.
std::string large_document() {
  std::mt19937 gen(42);
  const int notes = 100000;
  std::string section = "@footnote:\n";
  for (int i = 1; i <= notes; ++i) {
    section += "[" + std::to_string(i) + "] A note of some length, with its source.\n";
  }
  std::string body;
  const std::size_t target = (std::size_t{64} << 20) - section.size();
  const char* words[] = {"the", "footnote", "of", "a", "manuscript", "writer", "and", "text"};
  while (body.size() < target) {
    std::string line;
    while (line.size() < 90) {
      line += words[gen() % 8];
      line += gen() % 10 == 0 ? "[" + std::to_string(1 + gen() % notes) + "] " : " ";
    }
    body += line + "\n";
  }
  body.resize(target - 1);
  return body + "\n" + section;
}

struct place {
  int line;
  int character;  // in UTF-16 units
};

// The position of byte `offset` of a text whose lines end with "\n", "\r\n" or a lone "\r".
place position_of(const std::string& text, std::size_t offset) {
  place p{0, 0};
  for (std::size_t i = 0; i < offset; ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n' || (b == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      p = {p.line + 1, 0};
    } else if (b != '\r') {
      p.character += ((b & 0xc0) != 0x80) + (b >= 0xf0);
    }
  }
  return p;
}

json at(const std::string& uri, place p) {
  return {{"textDocument", {{"uri", uri}}},
          {"position", {{"line", p.line}, {"character", p.character}}}};
}

// The median time of a request, sent `runs` times, as a client waits for it: from its sending
// to its response read and parsed.
double timed(lsp_client& c, int runs, const std::string& method, const json& params) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto t = clock_type::now();
    int id = c.send_request(method, params);
    for (;;) {
      std::optional<std::string> body = c.receive_body();
      if (!body) return -1;
      json m = json::parse(*body);
      double ms = ms_since(t);
      if (m.contains("id") && m["id"] == id) {
        if (!m.contains("result")) return -1;
        times.push_back(ms);
        break;
      }
    }
  }
  return median(times);
}

void row(const char* name, double value, const char* unit, const char* limit) {
  std::printf("| %s | %.2f %s | %s |\n", name, value, unit, limit);
}

// Resident memory once the server has given back what it may, which it does once its input is
// read: polled for up to 2 s while it is more than 8 MiB above `base`.
double settled_resident(lsp_client& c, std::uint64_t base) {
  std::uint64_t rss = c.memory("VmRSS");
  for (int i = 0; i < 100 && rss > base + 8 * 1048576; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    rss = c.memory("VmRSS");
  }
  return static_cast<double>(rss);
}

std::string repeated(const std::string& s, std::size_t times) {
  std::string out;
  out.reserve(s.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += s;
  return out;
}

// Peak and resident memory for references packed as densely as text allows, for text that JSON
// must escape, and for 5,000 documents opened and closed, against the bound: 3 bytes per byte of
// open text, 32 per footnote, 16 per reference, twice the largest message, 8 MiB.
void memory_rows() {
  std::printf("\n| memory | peak RSS | resident once open | bound |\n| --- | --- | --- | --- |\n");
  struct {
    const char* name;
    std::string line;
    double references_a_line;
  } dense[] = {{"8 MB of [1][2][3] lines", "[1][2][3]\n", 3},
               {"8 MB of [1] repeated", "[1][1][1][1][1][1][1][1][1][1]", 10}};
  for (const auto& k : dense) {
    std::size_t lines = (std::size_t{8} << 20) / k.line.size();
    std::string text = repeated(k.line, lines) + "\n@footnote:\n[1] one\n[2] two\n[3] three\n";
    lsp_client c;
    c.start();
    c.send_raw(framed(open_message("file:///dense", text)));
    if (!diagnostics_of(c, "file:///dense", 1)) return;
    double bound = 3.0 * static_cast<double>(text.size()) + 32.0 * 3 +
                   16.0 * (static_cast<double>(lines) * k.references_a_line) + 8.0 * 1048576;
    std::printf("| %s | %.1f MiB | %.1f MiB | %.1f MiB |\n", k.name,
                static_cast<double>(c.memory("VmHWM")) / 1048576,
                static_cast<double>(c.memory("VmRSS")) / 1048576, bound / 1048576);
  }
  // Text that JSON must escape: its message is twice or six times its size.
  for (const auto& [name, byte] : {std::pair<const char*, char>{"8 MiB of line feeds", '\n'},
                                   std::pair<const char*, char>{"8 MiB of U+0001", '\x01'}}) {
    std::string text(std::size_t{8} << 20, byte);
    std::string message = framed(open_message("file:///escaped", text));
    lsp_client e;
    e.start();
    e.send_raw(message);
    if (!diagnostics_of(e, "file:///escaped", 1)) return;
    double bound = 3.0 * static_cast<double>(text.size()) +
                   2.0 * static_cast<double>(message.size()) + 8.0 * 1048576;
    std::printf("| %s (a %.1f MiB message) | %.1f MiB | %.1f MiB | %.1f MiB |\n", name,
                static_cast<double>(message.size()) / 1048576,
                static_cast<double>(e.memory("VmHWM")) / 1048576,
                static_cast<double>(e.memory("VmRSS")) / 1048576, bound / 1048576);
  }
  lsp_client c;
  c.start();
  std::uint64_t base = c.memory("VmRSS");
  const std::string small =
      repeated("Some prose[1] and more prose, cited[2].\n", 500) + "@footnote:\n[1] one\n[2] two\n";
  for (int i = 0; i < 5000; ++i) {
    std::string uri = "file:///d" + std::to_string(i);
    c.send_raw(framed(open_message(uri, small)));
    if (!diagnostics_of(c, uri, 1)) return;
  }
  double open = static_cast<double>(c.memory("VmRSS"));
  for (int i = 0; i < 5000; ++i) {
    std::string uri = "file:///d" + std::to_string(i);
    c.notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
    c.diagnostics(uri);
  }
  double bound =
      5000.0 * (3.0 * static_cast<double>(small.size()) + 32.0 * 2 + 16.0 * 1002) + 8.0 * 1048576;
  std::printf(
      "| 5,000 documents of 20 KB | %.1f MiB | %.1f MiB; once closed %.1f MiB (%.1f MiB "
      "at start) | %.1f MiB |\n",
      static_cast<double>(c.memory("VmHWM")) / 1048576, open / 1048576,
      settled_resident(c, base) / 1048576, static_cast<double>(base) / 1048576, bound / 1048576);
}

// Hostile: completion after a word that every note holds, against "[" alone, on 2,000 notes;
// and the sort of 100,000 notes cited in reverse order, against the same notes cited in random
// order.
void hostile_footnote_rows(int runs) {
  std::string notes = "@footnote:\n";
  for (int i = 1; i <= 2000; ++i) {
    notes += "[" + std::to_string(i) + "] The note, the whole of the text of the note.\n";
  }
  lsp_client c;
  c.start();
  c.send_raw(framed(open_message("file:///w", "See [the\nSee [\n" + notes)));
  if (!diagnostics_of(c, "file:///w", 1)) return;
  double word = timed(c, runs, "textDocument/completion", at("file:///w", {0, 8}));
  double bracket = timed(c, runs, "textDocument/completion", at("file:///w", {1, 5}));
  std::printf(
      "| completion after a word every one of 2,000 notes holds, against \"[\" alone | "
      "%.2f ms | %.2f ms | %.2f |\n",
      word, bracket, word / bracket);

  std::mt19937 gen(7);
  auto sorting = [&](bool reverse) {
    const int n = 100000;
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = reverse ? n - i : i + 1;
    if (!reverse) std::shuffle(order.begin(), order.end(), gen);
    std::string text;
    for (int k : order) text += "[" + std::to_string(k) + "]\n";
    text += "@footnote:\n";
    for (int i = 1; i <= n; ++i) text += "[" + std::to_string(i) + "] note\n";
    lsp_client s;
    s.start();
    s.send_raw(framed(open_message("file:///s", text)));
    if (!diagnostics_of(s, "file:///s", 1)) return -1.0;
    json here = {{"start", {{"line", 0}, {"character", 0}}},
                 {"end", {{"line", 0}, {"character", 0}}}};
    return timed(
        s, std::max(5, runs / 10), "textDocument/codeAction",
        {{"textDocument", {{"uri", "file:///s"}}},
         {"range", here},
         {"context",
          {{"diagnostics", json::array()}, {"only", json::array({"source.sortFootnotes"})}}}});
  };
  double reverse = sorting(true);
  double random = sorting(false);
  std::printf(
      "| sort of 100,000 notes cited in reverse order, against random order | %.2f ms | "
      "%.2f ms | %.2f |\n",
      reverse, random, reverse / random);
}

// Hostile: a document whose lines end with lone "\r", and its "\r\n" twin, against its "\n"
// twin, at 1, 4 and 16 MB:
// lines `line N cites [K] here`, K counting down, then one note a line cited.
void line_end_rows(int runs) {
  std::printf(
      "\n| lone CR / CRLF / LF | didOpen | keystroke | Insert | outline | sort | ratios to LF |\n"
      "| --- | --- | --- | --- | --- | --- | --- |\n");
  for (int mb : {1, 4, 16}) {
    auto make = [&](const char* eol) {
      const int notes = mb * 1000;
      std::string body, section = std::string("@footnote:") + eol;
      for (int i = notes; i >= 1; --i) section += "[" + std::to_string(i) + "] a note" + eol;
      const std::size_t target = (static_cast<std::size_t>(mb) << 20) - section.size();
      for (int i = 0; body.size() < target; ++i) {
        body += "line " + std::to_string(i) + " cites [" + std::to_string(notes - i % notes) +
                "] here" + eol;
      }
      return body + section;
    };
    double t[3][5];
    const char* eols[] = {"\r", "\r\n", "\n"};
    for (int k = 0; k < 3; ++k) {
      std::string text = make(eols[k]);
      lsp_client c;
      c.start();
      std::vector<double> open;
      int opens = std::max(3, runs / 10);
      for (int i = 0; i < opens; ++i) {
        std::string uri = "file:///e" + std::to_string(i);
        std::string message = framed(open_message(uri, text));
        auto start = clock_type::now();
        c.send_raw(message);
        if (!diagnostics_of(c, uri, 1)) return;
        open.push_back(ms_since(start));
        c.notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
        c.diagnostics(uri);
      }
      const std::string uri = "file:///e";
      c.open(uri, text, 1);
      if (!diagnostics_of(c, uri, 1)) return;
      std::vector<double> change;
      for (int i = 0; i < opens; ++i) {
        std::string m = framed(i % 2 == 0 ? change_message(uri, i + 2, 1000, 0, 0, "x")
                                          : change_message(uri, i + 2, 1000, 0, 1, ""));
        auto start = clock_type::now();
        c.send_raw(m);
        if (!diagnostics_of(c, uri, i + 2)) return;
        change.push_back(ms_since(start));
      }
      json here = {{"start", {{"line", 10}, {"character", 4}}},
                   {"end", {{"line", 10}, {"character", 4}}}};
      auto actions = [&](const char* kind) {
        return json{{"textDocument", {{"uri", uri}}},
                    {"range", here},
                    {"context", {{"diagnostics", json::array()}, {"only", json::array({kind})}}}};
      };
      int few = std::max(3, runs / 10);
      t[k][0] = median(open);
      t[k][1] = median(change);
      t[k][2] = timed(c, few, "textDocument/codeAction", actions("refactor.insert"));
      t[k][3] = timed(c, few, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}});
      t[k][4] = timed(c, few, "textDocument/codeAction", actions("source.sortFootnotes"));
    }
    std::printf("| %d MB |", mb);
    for (int i = 0; i < 5; ++i) std::printf(" %.2f / %.2f / %.2f ms |", t[0][i], t[1][i], t[2][i]);
    for (int i = 0; i < 5; ++i) std::printf(" %.2f %.2f;", t[0][i] / t[2][i], t[1][i] / t[2][i]);
    std::printf(" |\n");
  }
}

// Hostile: one didChange of an edit on every line of a document (a workspace edit, a
// replace-all, many cursors), to its diagnostics: a character put in at each line's start, last
// line first and first line first, against the same count of same-length replacements, and
// against a didOpen of the document.
void many_edit_rows(int runs) {
  std::printf(
      "\n| one change of an edit a line | lines | insert, last first | insert, first first | "
      "same length | didOpen | insert / same length | insert / didOpen |\n"
      "| --- | --- | --- | --- | --- | --- | --- | --- |\n");
  for (int mb : {1, 4, 16}) {
    std::string text;
    int lines = 0;
    for (; text.size() < (static_cast<std::size_t>(mb) << 20); ++lines) {
      text += "line " + std::to_string(lines) + " cites [" + std::to_string(1 + lines % 500) +
              "] here\n";
    }
    text += "@footnote:\n";
    for (int i = 1; i <= 500; ++i) text += "[" + std::to_string(i) + "] a note\n";
    auto message = [&](int version, bool last_first, bool same_length) {
      json changes = json::array();
      for (int k = 0; k < lines; ++k) {
        int l = last_first ? lines - 1 - k : k;
        json range = {{"start", {{"line", l}, {"character", 0}}},
                      {"end", {{"line", l}, {"character", same_length ? 1 : 0}}}};
        changes.push_back({{"range", range}, {"text", same_length ? "L" : "x"}});
      }
      return framed({{"jsonrpc", "2.0"},
                     {"method", "textDocument/didChange"},
                     {"params",
                      {{"textDocument", {{"uri", "file:///m"}, {"version", version}}},
                       {"contentChanges", changes}}}});
    };
    double t[4];
    int few = std::max(3, runs / 20);
    for (int kind = 0; kind < 4; ++kind) {
      std::vector<double> times;
      for (int r = 0; r < few; ++r) {
        lsp_client c;
        c.start();
        std::string open = framed(open_message("file:///m", text));
        auto start = clock_type::now();
        c.send_raw(open);
        if (!diagnostics_of(c, "file:///m", 1)) return;
        if (kind == 3) {
          times.push_back(ms_since(start));
          continue;
        }
        std::string m = message(2, kind == 0, kind == 2);
        start = clock_type::now();
        c.send_raw(m);
        if (!diagnostics_of(c, "file:///m", 2)) return;
        times.push_back(ms_since(start));
      }
      t[kind] = median(times);
    }
    std::printf("| %d MiB | %d | %.1f ms | %.1f ms | %.1f ms | %.1f ms | %.2f | %.2f |\n", mb,
                lines, t[0], t[1], t[2], t[3], t[0] / t[2], t[0] / t[3]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: lsp_bench BOOK [RUNS]\n");
    return 2;
  }
  int runs = argc > 2 ? std::atoi(argv[2]) : 51;
  // A third argument runs one group of rows alone.
  if (argc > 3 && std::string(argv[3]) == "line-ends") {
    line_end_rows(runs);
    return 0;
  }
  if (argc > 3 && std::string(argv[3]) == "memory") {
    memory_rows();
    return 0;
  }
  if (argc > 3 && std::string(argv[3]) == "many-edits") {
    many_edit_rows(runs);
    return 0;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string book = s.str();
  std::printf("fnrenum-lsp over pipes: medians of %d runs; book %zu bytes\n\n", runs, book.size());
  std::printf("| measure | median | limit |\n| --- | --- | --- |\n");

  {
    lsp_client c;
    c.start();
    std::vector<double> open, change;
    for (int i = 0; i < runs; ++i) {
      std::string uri = "file:///book-" + std::to_string(i) + ".txt";
      // The message is made before the clock starts: the client's own work is not the server's.
      std::string message = framed(open_message(uri, book));
      auto t = clock_type::now();
      c.send_raw(message);
      if (!diagnostics_of(c, uri, 1)) return 1;
      open.push_back(ms_since(t));
      c.notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
      c.diagnostics(uri);
    }
    const std::string uri = "file:///book.txt";
    c.open(uri, book, 1);
    diagnostics_of(c, uri, 1);
    int version = 1;
    // One character typed at line 400, then taken away, in turn.
    for (int i = 0; i < runs; ++i) {
      ++version;
      std::string m = framed(i % 2 == 0 ? change_message(uri, version, 400, 0, 0, "x")
                                        : change_message(uri, version, 400, 0, 1, ""));
      auto t = clock_type::now();
      c.send_raw(m);
      if (!diagnostics_of(c, uri, version)) return 1;
      change.push_back(ms_since(t));
    }
    row("book: didOpen to diagnostics", median(open), "ms", "10 ms");
    row("book: one-character didChange to diagnostics", median(change), "ms", "5 ms");
    row("book: formatting",
        timed(c, runs, "textDocument/formatting",
              {{"textDocument", {{"uri", uri}}},
               {"options", {{"tabSize", 4}, {"insertSpaces", true}}}}),
        "ms", "20 ms");

    // A burst: 1,000 one-character changes in one write; from its last byte to the final
    // diagnostics.
    std::vector<double> burst;
    for (int round = 0; round < std::max(3, runs / 10); ++round) {
      std::string bytes;
      for (int i = 0; i < 1000; ++i) {
        bytes += framed(change_message(uri, ++version, 400 + i % 50, 0, 0, "y"));
      }
      c.send_raw(bytes);
      auto t = clock_type::now();
      if (!diagnostics_of(c, uri, version)) return 1;
      burst.push_back(ms_since(t));
    }
    row("book: 1,000 changes at once, the last to its diagnostics", median(burst), "ms", "200 ms");
  }

  // The footnote features at a reference in the middle of the book's body, and at a reference
  // that names no footnote, put in at the start of a line in the middle of the body.
  {
    lsp_client c;
    c.start();
    const std::string uri = "file:///book.txt";
    std::size_t marker = book.find("@footnote:");
    std::size_t ref = book.find("[", marker / 2);
    while (ref < marker && (ref + 1 >= book.size() || book[ref + 1] < '0' || book[ref + 1] > '9')) {
      ref = book.find("[", ref + 1);
    }
    if (ref >= marker) return 1;
    place on = position_of(book, ref);
    c.open(uri, book, 1);
    diagnostics_of(c, uri, 1);
    const int body_line = position_of(book, marker / 2).line;
    c.send_raw(framed(change_message(uri, 2, body_line, 0, 0, "[99999]")));
    if (!diagnostics_of(c, uri, 2)) return 1;
    json range = {{"start", {{"line", on.line}, {"character", on.character}}},
                  {"end", {{"line", on.line}, {"character", on.character}}}};
    json undefined = {{"start", {{"line", body_line}, {"character", 1}}},
                      {"end", {{"line", body_line}, {"character", 1}}}};
    auto actions = [&](const json& r, const char* kind) {
      return json{{"textDocument", {{"uri", uri}}},
                  {"range", r},
                  {"context", {{"diagnostics", json::array()}, {"only", json::array({kind})}}}};
    };
    row("book: hover at a reference", timed(c, runs, "textDocument/hover", at(uri, on)), "ms",
        "2 ms");
    row("book: definition", timed(c, runs, "textDocument/definition", at(uri, on)), "ms", "2 ms");
    row("book: completion after \"[\"",
        timed(c, runs, "textDocument/completion", at(uri, {on.line, on.character + 1})), "ms",
        "2 ms");
    row("book: action \"Insert a footnote here\"",
        timed(c, runs, "textDocument/codeAction", actions(range, "refactor.insert")), "ms", "2 ms");
    row("book: action \"Add a definition\"",
        timed(c, runs, "textDocument/codeAction", actions(undefined, "quickfix")), "ms", "2 ms");
    row("book: outline",
        timed(c, runs, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}}), "ms",
        "");
    row("book: action \"Remove footnote\" (or a citation of it)",
        timed(c, runs, "textDocument/codeAction", actions(range, "refactor.remove")), "ms", "2 ms");
    row("book: sort by first citation",
        timed(c, runs, "textDocument/codeAction", actions(range, "source.sortFootnotes")), "ms",
        "5 ms");
    // As VS Code asks: the client resolves an action's edit once it is chosen, and asks for the
    // actions at each move of the cursor.
    {
      lsp_client v;
      v.start(false,
              {{"textDocument",
                {{"codeAction",
                  {{"disabledSupport", true}, {"resolveSupport", {{"properties", {"edit"}}}}}}}}});
      v.open(uri, book, 1);
      diagnostics_of(v, uri, 1);
      json moved = {{"textDocument", {{"uri", uri}}},
                    {"range", range},
                    {"context", {{"diagnostics", json::array()}, {"triggerKind", 2}}}};
      json asked = moved;
      asked["context"]["triggerKind"] = 1;
      row("book: code actions at a move of the cursor (triggerKind 2)",
          timed(v, runs, "textDocument/codeAction", moved), "ms", "0.5 ms");
      row("book: code actions asked for, offered without edits",
          timed(v, runs, "textDocument/codeAction", asked), "ms", "0.5 ms");
      json offered = v.request("textDocument/codeAction", actions(range, "refactor.insert"));
      if (offered["result"].is_array() && !offered["result"].empty()) {
        row("book: resolving \"Insert a footnote here\"",
            timed(v, runs, "codeAction/resolve", offered["result"][0]), "ms", "4 ms");
      }
    }
    // "[gue" typed at the start of the next line: the notes with a word that starts so.
    c.send_raw(framed(change_message(uri, 3, body_line + 1, 0, 0, "[gue")));
    if (!diagnostics_of(c, uri, 3)) return 1;
    row("book: completion after \"[\" and a word",
        timed(c, runs, "textDocument/completion", at(uri, {body_line + 1, 4})), "ms", "2 ms");

    // A note cited 1,000 times more: " [1]" at the end of the body's first 1,000 lines.
    std::string cited;
    std::size_t from = 0;
    for (int i = 0; i < 1000; ++i) {
      std::size_t eol = book.find_first_of("\r\n", from);
      cited.append(book, from, eol - from);
      cited += " [1]";
      from = eol;
    }
    cited.append(book, from, std::string::npos);
    const std::string cited_uri = "file:///cited.txt";
    c.open(cited_uri, cited, 1);
    diagnostics_of(c, cited_uri, 1);
    json params = at(cited_uri, position_of(cited, cited.find(" [1]") + 1));
    params["context"] = {{"includeDeclaration", true}};
    json found = c.request("textDocument/references", params)["result"];
    if (!found.is_array() || found.size() < 1000) return 1;
    row("book: references to a note cited 1,000 times",
        timed(c, runs, "textDocument/references", params), "ms", "5 ms");
  }

  {
    std::string large = large_document();
    lsp_client c;
    c.start();
    std::uint64_t resident_at_start = c.memory("VmRSS");
    const std::string uri = "file:///large.txt";
    std::string message = framed(open_message(uri, large));
    auto t = clock_type::now();
    c.send_raw(message);
    if (!diagnostics_of(c, uri, 1)) return 1;
    double open = ms_since(t);
    std::vector<double> change;
    int large_runs = std::max(5, runs / 5);
    for (int i = 0; i < large_runs; ++i) {
      std::string m = framed(i % 2 == 0 ? change_message(uri, i + 2, 300000, 5, 5, "x")
                                        : change_message(uri, i + 2, 300000, 5, 6, ""));
      auto start = clock_type::now();
      c.send_raw(m);
      if (!diagnostics_of(c, uri, i + 2)) return 1;
      change.push_back(ms_since(start));
    }
    double rss = peak_rss(c.pid());
    row("64 MiB, 100,000 notes: didOpen to diagnostics", open, "ms", "");
    row("64 MiB, 100,000 notes: one-character didChange to diagnostics", median(change), "ms",
        "150 ms");
    // Each "[" of the document opens a reference.
    auto references = static_cast<double>(std::count(large.begin(), large.end(), '['));
    double limit =
        3.0 * static_cast<double>(large.size()) + 32.0 * 100000 + 16.0 * references + 8.0 * 1048576;
    std::printf(
        "| 64 MiB, 100,000 notes: peak RSS | %.1f MiB (%.2f bytes a byte of text) | "
        "%.1f MiB |\n",
        rss / 1048576, rss / static_cast<double>(large.size()), limit / 1048576);
    c.notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
    std::printf(
        "| 64 MiB, 100,000 notes: resident once closed | %.1f MiB (%.1f MiB at start) | "
        "%.1f MiB |\n",
        settled_resident(c, resident_at_start) / 1048576.0, resident_at_start / 1048576.0,
        (resident_at_start + 8.0 * 1048576) / 1048576);
    c.request("shutdown", nullptr);
    c.notify("exit", nullptr);
    c.finish();
  }
  memory_rows();

  // Hostile: 200 characters typed one by one near the end of an 8 MiB document that is a single
  // line, against the same bytes as 13-byte lines with the typing on the last one.
  {
    std::string unit = "\xc3\xa9 word [1] ";
    std::string one_line, lines;
    for (std::size_t i = 0; i < (std::size_t{8} << 20) / unit.size(); ++i) {
      one_line += unit;
      lines += unit.substr(0, unit.size() - 1) + "\n";
    }
    auto typing = [&](const std::string& text, int line, int character) {
      std::vector<double> times;
      for (int round = 0; round < std::max(3, runs / 10); ++round) {
        lsp_client c;
        c.start();
        c.send_raw(framed(open_message("file:///t", text)));
        if (!diagnostics_of(c, "file:///t", 1)) return -1.0;
        std::string bytes;
        for (int v = 2; v <= 201; ++v) {
          bytes += framed(change_message("file:///t", v, line, character + v, character + v, "x"));
        }
        auto t = clock_type::now();
        c.send_raw(bytes);
        if (!diagnostics_of(c, "file:///t", 201)) return -1.0;
        times.push_back(ms_since(t));
      }
      return median(times);
    };
    int last_line = static_cast<int>(std::count(lines.begin(), lines.end(), '\n')) - 1;
    // In UTF-16 units: 12 a unit of 13 bytes.
    int units = static_cast<int>(one_line.size() / unit.size() * 12);
    double hostile = typing(one_line, 0, units - 2000);
    double benign = typing(lines, last_line, 0);
    std::printf(
        "\n| hostile input | fnrenum-lsp | its benign twin | ratio |\n| --- | --- | --- | --- |\n");
    std::printf("| 200 changes at the end of an 8 MiB line | %.2f ms | %.2f ms | %.2f |\n", hostile,
                benign, hostile / benign);
  }

  hostile_footnote_rows(runs);
  line_end_rows(runs);

  // Hostile: the quick fixes asked for over the whole of a line of 300,000 distinct undefined
  // numbers, against a line of the same length citing one defined note.
  {
    auto fixes = [&](const std::string& line) {
      lsp_client c;
      c.start();
      c.send_raw(framed(open_message("file:///f", line + "\n@footnote:\n[1] x\n")));
      if (!diagnostics_of(c, "file:///f", 1)) return -1.0;
      json params = {
          {"textDocument", {{"uri", "file:///f"}}},
          {"range",
           {{"start", {{"line", 0}, {"character", 0}}},
            {"end", {{"line", 0}, {"character", static_cast<int>(line.size())}}}}},
          {"context", {{"diagnostics", json::array()}, {"only", json::array({"quickfix"})}}}};
      return timed(c, runs, "textDocument/codeAction", params);
    };
    std::string distinct, one;
    for (int i = 0; i < 300000; ++i) distinct += "[" + std::to_string(i + 2) + "] ";
    while (one.size() + 4 <= distinct.size()) one += "[1] ";
    one.resize(distinct.size(), ' ');
    double hostile = fixes(distinct);
    double benign = fixes(one);
    std::printf(
        "| quick fixes over a line of 300,000 undefined numbers | %.2f ms | %.2f ms | %.2f |\n",
        hostile, benign, hostile / benign);
  }
  return 0;
}
