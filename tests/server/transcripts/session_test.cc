// Transcript tests: each .session file beside this one is a session with the server run in
// process.
// "-->" starts a message the client sends, "<--" one the server must send, and "<-- exit N"
// the status it must stop with; a message goes on over the lines after it up to the next
// arrow or comment. The client's messages up to the next "<--" are sent together, and the
// server then sends exactly the messages listed, in order, once it has served them all. In what
// it must send, "<any>" stands for any value, and an object that has the member "..." may
// have members besides those listed. In what the client sends, "<<N*TEXT>>" is TEXT written N
// times. "!! allocations over N bytes fail" makes every allocation of more than N bytes fail
// while the server serves what follows, until "!! allocations succeed".
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "memory_io.h"
#include "server.h"
#include "transport.h"

// Allocations larger than this fail, while the server serves. The replacements below take
// their memory from malloc and give it back to free, which GCC takes for a mismatch.
static std::size_t allocation_limit = SIZE_MAX;

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t n) {
  if (n > allocation_limit) throw std::bad_alloc();
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return n > allocation_limit ? nullptr : std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
  return operator new(n, t);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace fnrenum::lsp {
namespace {

using json = nlohmann::json;

// Input the test hands over message by message.
class fed_input : public byte_input {
 public:
  void feed(const std::string& bytes) { bytes_ += bytes; }
  long read(char* buf, std::size_t n) override {
    n = std::min(n, bytes_.size() - pos_);
    bytes_.copy(buf, n, pos_);
    pos_ += n;
    return static_cast<long>(n);
  }
  bool ready() override { return pos_ < bytes_.size(); }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

// The bodies of the messages the server wrote to `out` since the last call.
std::vector<std::string> bodies_taken(string_sink& out) {
  std::vector<std::string> bodies;
  const std::string& bytes = out.text;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find("\r\n\r\n", at);
    std::size_t length = std::stoul(bytes.substr(at + 16, end - at - 16));
    bodies.push_back(bytes.substr(end + 4, length));
    at = end + 4 + length;
  }
  out.text.clear();
  return bodies;
}

struct step {
  bool sent;                  // a client message, else what the server sends
  std::string text;           // the message as written
  std::optional<int> status;  // for "<-- exit N"
  int line;
  std::optional<std::size_t> limit;  // for "!!": the largest allocation that may succeed
};

std::vector<step> read_session(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<step> steps;
  std::string line;
  bool open = false;
  for (int number = 1; std::getline(in, line); ++number) {
    bool to = line.rfind("-->", 0) == 0, from = line.rfind("<--", 0) == 0;
    if (line.rfind("!! allocations over ", 0) == 0) {
      steps.push_back({true, "", std::nullopt, number, std::stoul(line.substr(20))});
      open = false;
    } else if (line == "!! allocations succeed") {
      steps.push_back({true, "", std::nullopt, number, SIZE_MAX});
      open = false;
    } else if (to || from) {
      steps.push_back({to, line.substr(3), std::nullopt, number, std::nullopt});
      open = true;
      if (from && line.rfind("<-- exit ", 0) == 0) {
        steps.back().status = std::stoi(line.substr(9));
        open = false;
      }
    } else if (line.rfind("#", 0) == 0) {
      open = false;
    } else if (open) {
      steps.back().text += "\n" + line;
    }
  }
  return steps;
}

// Where `actual` differs from `pattern`, as a path and what was found; empty when it matches.
std::string difference(const json& pattern, const json& actual, const std::string& path) {
  if (pattern == "<any>") return "";
  if (pattern.is_object() && actual.is_object()) {
    bool more = pattern.contains("...");
    for (auto it = pattern.begin(); it != pattern.end(); ++it) {
      if (it.key() == "...") continue;
      if (!actual.contains(it.key())) return path + "." + it.key() + " is missing";
      std::string m = difference(it.value(), actual[it.key()], path + "." + it.key());
      if (!m.empty()) return m;
    }
    for (auto it = actual.begin(); it != actual.end(); ++it) {
      if (!more && !pattern.contains(it.key())) return path + "." + it.key() + " is not expected";
    }
    return "";
  }
  if (pattern.is_array() && actual.is_array()) {
    if (pattern.size() != actual.size()) {
      return path + " has " + std::to_string(actual.size()) + " elements, not " +
             std::to_string(pattern.size());
    }
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      std::string m = difference(pattern[i], actual[i], path + "[" + std::to_string(i) + "]");
      if (!m.empty()) return m;
    }
    return "";
  }
  return pattern == actual ? "" : path + " is " + actual.dump() + ", not " + pattern.dump();
}

std::string framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The message with each "<<N*TEXT>>" written out.
std::string expanded(const std::string& s) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t open; (open = s.find("<<", at)) != std::string::npos;) {
    std::size_t star = s.find('*', open), close = s.find(">>", open);
    out.append(s, at, open - at);
    std::string text = s.substr(star + 1, close - star - 1);
    for (unsigned long n = std::stoul(s.substr(open + 2, star - open - 2)); n > 0; --n) out += text;
    at = close + 2;
  }
  return out + s.substr(at);
}

std::string trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \n"), e = s.find_last_not_of(" \n");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

class Session : public ::testing::TestWithParam<std::string> {};

TEST_P(Session, RunsAsWritten) {
  std::vector<step> steps = read_session(GetParam());
  ASSERT_FALSE(steps.empty());
  fed_input input;
  string_sink output;
  message_reader reader(input);
  message_writer writer(output);
  std::FILE* log = std::tmpfile();
  // Every burst is served whole before its diagnostics, however slow the build.
  server_settings settings;
  settings.longest_wait = std::chrono::hours(1);
  server s(reader, writer, 1, log, settings);
  std::optional<int> status;
  std::size_t limit = SIZE_MAX;
  std::size_t i = 0;
  while (i < steps.size()) {
    for (; i < steps.size() && steps[i].sent; ++i) {
      if (steps[i].limit) {
        limit = *steps[i].limit;
      } else {
        input.feed(framed(expanded(trimmed(steps[i].text))));
      }
    }
    allocation_limit = limit;
    if (!status) status = s.serve_ready();
    allocation_limit = SIZE_MAX;
    std::vector<std::string> sent = bodies_taken(output);
    std::size_t k = 0;
    for (; i < steps.size() && !steps[i].sent; ++i) {
      const step& want = steps[i];
      if (want.status) {
        EXPECT_EQ(status, want.status) << "line " << want.line << ": the exit status";
        continue;
      }
      json pattern = json::parse(want.text, nullptr, false);
      ASSERT_FALSE(pattern.is_discarded()) << "line " << want.line << " is not JSON";
      ASSERT_LT(k, sent.size()) << "line " << want.line << ": the server sent nothing more";
      json actual = json::parse(sent[k++]);
      EXPECT_EQ(difference(pattern, actual, "message"), "")
          << "line " << want.line << ": the server sent\n"
          << actual.dump();
    }
    for (; k < sent.size(); ++k) ADD_FAILURE() << "the server also sent\n" << sent[k];
  }
  std::fclose(log);
}

std::vector<std::string> sessions() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(FNRENUM_SESSIONS)) {
    if (entry.path().extension() == ".session") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

INSTANTIATE_TEST_SUITE_P(Transcripts, Session, ::testing::ValuesIn(sessions()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string name = std::filesystem::path(param.param).stem().string();
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace fnrenum::lsp
