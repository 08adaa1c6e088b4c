// The server and the command line read every case alike: each case of the engine's table and
// of the fuzzer's seed corpus is opened as a document, and its diagnostics and its formatted
// text are set against what fnrenum writes for the same lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "format_cases.h"
#include "lsp_client.h"
#include "plain_text.h"

namespace fnrenum::lsp {
namespace {

namespace fs = std::filesystem;

// The text with each byte that does not belong to a well-formed UTF-8 character replaced by
// U+FFFD, since a document's text is Unicode.
std::string as_unicode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80                ? 1
                    : b >= 0xc2 && b < 0xe0 ? 2
                    : b >= 0xe0 && b < 0xf0 ? 3
                    : b >= 0xf0 && b < 0xf5 ? 4
                                            : 0;
    bool ok = n != 0 && i + n <= s.size();
    std::uint32_t cp = n == 1 ? b : n == 2 ? b & 0x1f : n == 3 ? b & 0x0f : b & 0x07;
    for (std::size_t k = 1; ok && k < n; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      ok = (c & 0xc0) == 0x80;
      cp = cp << 6 | (c & 0x3f);
    }
    ok = ok && !(n == 3 && (cp < 0x800 || (cp >= 0xd800 && cp < 0xe000))) &&
         !(n == 4 && (cp < 0x10000 || cp > 0x10ffff));
    if (ok) {
      out.append(s, i, n);
      i += n;
    } else {
      out += "\xef\xbf\xbd";
      ++i;
    }
  }
  return out;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct cli_result {
  std::string output;
  std::vector<std::string> warnings;  // "LINE:COLUMN: warning: MESSAGE", the path taken off
  std::string more;                   // the line on warnings not shown
};

cli_result run_cli(const fs::path& dir, const std::string& text) {
  fs::path in = dir / "doc.txt", out = dir / "out", err = dir / "err";
  std::ofstream(in, std::ios::binary) << text;
  std::string command = std::string(FNRENUM_BINARY) + " " + in.string() + " > " + out.string() +
                        " 2> " + err.string();
  EXPECT_EQ(std::system(command.c_str()), 0);
  cli_result r{read_file(out), {}, ""};
  std::istringstream lines(read_file(err));
  for (std::string line; std::getline(lines, line);) {
    std::string prefix = in.string() + ":";
    if (line.compare(0, prefix.size(), prefix) == 0) {
      r.warnings.push_back(line.substr(prefix.size()));
    } else {
      r.more = line;
    }
  }
  return r;
}

class LspAgreement : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/fnrenum-agreement-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Opens the text in a server of each encoding and compares with the command line.
  void agrees(const std::string& name, const std::string& raw) {
    std::string text = as_unicode(raw);
    std::string lines = by_lines(text);
    cli_result cli = run_cli(dir_, lines);
    for (bool utf8 : {true, false}) {
      SCOPED_TRACE(name + (utf8 ? " in utf-8" : " in utf-16"));
      lsp_client c;
      c.start(utf8);
      c.open("file:///case", text);
      std::optional<json> d = c.diagnostics("file:///case");
      ASSERT_TRUE(d);
      json edits = c.request("textDocument/formatting",
                             {{"textDocument", {{"uri", "file:///case"}}},
                              {"options", {{"tabSize", 8}, {"insertSpaces", false}}}})["result"];
      ASSERT_TRUE(edits.is_array());
      for (const json& e : edits) {
        const std::string& digits = e["newText"].get_ref<const std::string&>();
        EXPECT_TRUE(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos)
            << digits;
      }
      std::string formatted = apply_edits(text, edits, utf8);
      std::string expected = by_lines(formatted);
      if (!expected.empty() && expected.back() != '\n') expected += '\n';
      EXPECT_EQ(expected, cli.output);
      EXPECT_EQ(line_ends(formatted), line_ends(text));

      std::vector<std::string> shown;
      for (const json& w : (*d)["diagnostics"]) {
        std::uint64_t line = w["range"]["start"]["line"].get<std::uint64_t>();
        std::uint64_t character = w["range"]["start"]["character"].get<std::uint64_t>();
        if (!utf8) {
          // Back to a byte column: the bytes of the line up to that many UTF-16 units.
          std::uint64_t start = plain_line_starts(text)[line];
          character = plain_offset(text, {line, character}, encoding::utf16).offset - start;
        }
        shown.push_back(std::to_string(line + 1) + ":" + std::to_string(character + 1) +
                        ": warning: " + w["message"].get<std::string>());
      }
      std::size_t cap = cli.warnings.size();
      ASSERT_LE(cap, shown.size());
      EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + cap), cli.warnings);
      if (cli.more.empty()) {
        EXPECT_EQ(shown.size(), cap);
      } else {
        EXPECT_NE(cli.more.find(" " + std::to_string(shown.size() - cap) + " more warnings"),
                  std::string::npos)
            << cli.more;
      }
    }
  }

  fs::path dir_;
};

TEST_F(LspAgreement, EngineTable) {
  std::vector<format_case> cases = format_cases;
  cases.push_back(capped());
  for (const format_case& c : cases) agrees(c.name, c.input);
}

TEST_F(LspAgreement, FuzzerSeeds) {
  std::size_t seen = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(FNRENUM_CORPUS)) {
    // The fuzzer reads its first two bytes as sizes; the rest is the file.
    std::string seed = read_file(e.path());
    agrees(e.path().filename().string(), seed.size() > 2 ? seed.substr(2) : "");
    ++seen;
  }
  EXPECT_GT(seen, 0u);
}

}  // namespace
}  // namespace fnrenum::lsp
