// fnrenum-lsp's memory, measured on the running server: what happens when it runs out under an
// address-space limit, what comes back when documents close, and the peak against the bound
// the README states.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lsp_client.h"

namespace fnrenum::lsp {
namespace {

constexpr std::uint64_t mib = 1024 * 1024;

bool measurable() {
  // Sanitizers and valgrind reserve address space and memory of their own.
  return !FNRENUM_SANITIZED && std::getenv("FNRENUM_WRAPPER") == nullptr;
}

std::string repeated(const std::string& s, std::size_t times) {
  std::string out;
  out.reserve(s.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += s;
  return out;
}

json hover(lsp_client& c, const std::string& uri) {
  return c.request("textDocument/hover", {{"textDocument", {{"uri", uri}}},
                                          {"position", {{"line", 0}, {"character", 1}}}});
}

TEST(LspMemory, RunningOutIsOneDocumentsError) {
  if (!measurable()) GTEST_SKIP() << "sanitizers and valgrind take more address space";
  lsp_client c({}, 256 * mib);
  c.start();
  c.open("file:///a", "a[1]\n@footnote:\n[1] one\n");
  ASSERT_TRUE(c.diagnostics("file:///a"));
  // 64 MB of text: the JSON library's reading of it takes more than the 256 MiB there are.
  c.open("file:///big", repeated("lorem ipsum dolor\n", 3555556));
  std::optional<json> told = c.notification("window/showMessage");
  ASSERT_TRUE(told);
  EXPECT_EQ((*told)["type"], 1);
  EXPECT_EQ((*told)["message"],
            "file:///big is too large for the memory left: its footnotes are "
            "not checked");
  EXPECT_EQ(hover(c, "file:///big")["error"]["code"], -32603);
  EXPECT_EQ(hover(c, "file:///a")["result"]["contents"]["value"], "one");
  EXPECT_EQ(c.request("shutdown", nullptr)["result"], nullptr);
  c.notify("exit", nullptr);
  EXPECT_EQ(c.finish(), 0);
  EXPECT_NE(c.errors().find("fnrenum-lsp: file:///big is too large"), std::string::npos)
      << c.errors();
}

// Resident memory once the allocator has given back what it may: it does so once the input
// has been read, so the test waits a little for it.
std::uint64_t settled_rss(lsp_client& c, std::uint64_t at_most) {
  std::uint64_t rss = c.memory("VmRSS");
  for (int i = 0; i < 100 && rss > at_most; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    rss = c.memory("VmRSS");
  }
  return rss;
}

TEST(LspMemory, ClosedDocumentsGiveTheirMemoryBack) {
  if (!measurable()) GTEST_SKIP() << "sanitizers and valgrind keep memory of their own";
  lsp_client c;
  c.start();
  c.open("file:///kept", "a[1]\n@footnote:\n[1] one\n");
  ASSERT_TRUE(c.diagnostics("file:///kept"));
  std::uint64_t before = c.memory("VmRSS");
  // 1,000 documents of 20 KB, then one of 16 MiB, each closed.
  const std::string small =
      repeated("Some prose[1] and more prose, cited[2].\n", 500) + "@footnote:\n[1] one\n[2] two\n";
  for (int round = 0; round < 2; ++round) {
    // Each document's diagnostics are read as they come, so that neither side's pipe fills.
    std::vector<std::string> uris;
    for (int i = 0; i < 1000; ++i) uris.push_back("file:///d" + std::to_string(i));
    uris.push_back("file:///large");
    for (const std::string& uri : uris) {
      c.open(uri, uri == "file:///large"
                      ? repeated("Some prose[1] and more prose, cited[2].\n", 420000)
                      : small);
      ASSERT_TRUE(c.diagnostics(uri));
    }
    for (const std::string& uri : uris) {
      c.notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
      ASSERT_TRUE(c.diagnostics(uri));
    }
    EXPECT_EQ(hover(c, "file:///kept")["result"]["contents"]["value"], "one");
    EXPECT_LE(settled_rss(c, before + 8 * mib), before + 8 * mib) << "round " << round;
  }
}

// The README's bound: 3 bytes per byte of open text, 32 per footnote, 16 per reference, 8 MiB.
TEST(LspMemory, PeakWithinTheBound) {
  if (!measurable()) GTEST_SKIP() << "sanitizers and valgrind keep memory of their own";
  struct {
    const char* name;
    std::string line;
    std::uint64_t references_a_line;
  } cases[] = {
      {"prose", "A line of prose with a note[1] in it, as a book has them, more or less.\n", 1},
      {"[1][2][3] lines", "[1][2][3]\n", 3},
      {"[1] repeated", "[1][1][1][1][1][1][1][1][1][1]", 10},
  };
  for (const auto& k : cases) {
    lsp_client c;
    c.start();
    std::size_t lines = 4 * mib / k.line.size();
    std::string text = repeated(k.line, lines) + "\n@footnote:\n[1] one\n[2] two\n[3] three\n";
    c.open("file:///dense", text);
    ASSERT_TRUE(c.diagnostics("file:///dense")) << k.name;
    // A change analyses it again.
    json at_start = {{"line", 0}, {"character", 0}};
    json typed = {{"range", {{"start", at_start}, {"end", at_start}}}, {"text", "[2]"}};
    c.notify("textDocument/didChange",
             {{"textDocument", {{"uri", "file:///dense"}, {"version", 2}}},
              {"contentChanges", json::array({typed})}});
    ASSERT_TRUE(c.diagnostics("file:///dense")) << k.name;
    // "Insert a footnote here" at the end of the body runs the engine on a copy of the text.
    auto body_lines = std::count(text.begin(), text.begin() + text.find("@footnote:"), '\n');
    json end_of_body = {{"line", body_lines - 1}, {"character", 2147483647}};
    json inserted =
        c.request("textDocument/codeAction",
                  {{"textDocument", {{"uri", "file:///dense"}}},
                   {"range", {{"start", end_of_body}, {"end", end_of_body}}},
                   {"context",
                    {{"diagnostics", json::array()}, {"only", json::array({"refactor.insert"})}}}});
    ASSERT_EQ(inserted["result"].size(), 1u) << k.name;
    EXPECT_EQ(inserted["result"][0]["title"], "Insert a footnote here");
    double bound =
        3.0 * text.size() + 32.0 * 3 + 16.0 * (lines * k.references_a_line + 4) + 8.0 * mib;
    EXPECT_LE(c.memory("VmHWM"), bound) << k.name;
    c.request("shutdown", nullptr);
    c.notify("exit", nullptr);
    EXPECT_EQ(c.finish(), 0);
  }
}

// Markdown built for the worst case of each of the reader's structures, within the same bound:
// openers of links and notes, block quotes and list items opened on one line, the
// destinations of links.
TEST(LspMemory, HostileMarkdownWithinTheBound) {
  if (!measurable()) GTEST_SKIP() << "sanitizers and valgrind keep memory of their own";
  // Each repeated after its start; the last a link's destination that runs to the end, with
  // links in it.
  struct {
    const char* start;
    const char* unit;
  } shapes[] = {{"", "[^"}, {"", "["}, {"", "- "}, {"", ">"}, {"", "[a]("}, {"[a]([c](", "[b]()"}};
  for (const auto& [start, unit] : shapes) {
    lsp_client c;
    c.start();
    std::string text =
        start + repeated(unit, 4 * mib / std::strlen(unit)) + " x a[^1]\n\n[^1]: one\n";
    c.open("file:///hostile.md", text, 1, "markdown");
    ASSERT_TRUE(c.diagnostics("file:///hostile.md")) << unit;
    json at_start = {{"line", 0}, {"character", 0}};
    json typed = {{"range", {{"start", at_start}, {"end", at_start}}}, {"text", "x"}};
    c.notify("textDocument/didChange",
             {{"textDocument", {{"uri", "file:///hostile.md"}, {"version", 2}}},
              {"contentChanges", json::array({typed})}});
    ASSERT_TRUE(c.diagnostics("file:///hostile.md")) << unit;
    EXPECT_LE(c.memory("VmHWM"), 3.0 * text.size() + 16.0 * 2 + 32.0 + 8.0 * mib) << unit;
    c.request("shutdown", nullptr);
    c.notify("exit", nullptr);
    EXPECT_EQ(c.finish(), 0);
  }
}

}  // namespace
}  // namespace fnrenum::lsp
