// The protocol table: fnrenum-lsp driven over pipes, message by message.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include <string>
#include <vector>

#include "lsp_client.h"

namespace fnrenum::lsp {
namespace {

using namespace std::chrono_literals;

// The document most tests here use. Tests share the name but not the document's state, because
// each builds its own lsp_client and opens its own text.
const std::string uri = "file:///notes.txt";
// Kept as a std::string, so that adding it to a string literal concatenates, and with its newline,
// so that what follows it starts at column 0, where a definition has to stand.
const std::string marker_line = "@footnote:\n";

json text_document(const std::string& u = uri) {
  return {{"uri", u}};
}

// Gives back the whole response rather than its result, because callers check "error" as well as
// "result". The options are there because the protocol requires them; no test here varies them.
json formatting(lsp_client& c, const std::string& u = uri) {
  return c.request(
      "textDocument/formatting",
      {{"textDocument", text_document(u)}, {"options", {{"tabSize", 4}, {"insertSpaces", true}}}});
}

// One entry of contentChanges. Lines and characters count from 0, and the end is exclusive, so
// equal start and end make an insertion: change(0, 4, 0, 4, "[2] ") deletes nothing. The code
// action tests take only its "range".
json change(int line0, int char0, int line1, int char1, const std::string& text) {
  return {{"range",
           {{"start", {{"line", line0}, {"character", char0}}},
            {"end", {{"line", line1}, {"character", char1}}}}},
          {"text", text}};
}

// The changes go out as one notification, in the order given. The protocol applies them one after
// another, so the positions in each must be those of the text the earlier ones left.
void did_change(lsp_client& c, int version, std::vector<json> changes, const std::string& u = uri) {
  c.notify("textDocument/didChange", {{"textDocument", {{"uri", u}, {"version", version}}},
                                      {"contentChanges", json(changes)}});
}

// The diagnostics' messages with their start positions, "LINE:CHARACTER MESSAGE".
std::vector<std::string> listed(const json& diagnostics) {
  std::vector<std::string> out;
  // The published order is kept, so a test that compares the whole vector fails on a missing,
  // extra or misplaced warning as well as on a wrong text.
  for (const json& d : diagnostics["diagnostics"]) {
    out.push_back(std::to_string(d["range"]["start"]["line"].get<int>()) + ":" +
                  std::to_string(d["range"]["start"]["character"].get<int>()) + " " +
                  d["message"].get<std::string>());
  }
  return out;
}

// Three sessions, each in a scope of its own so that its client is gone before the next begins.
// The exit status tells them apart: 0 when shutdown came before exit, 1 when exit came without it,
// and 1 when the input just ended.
TEST(LspProtocol, Lifecycle) {
  {
    lsp_client c({"--stdio"});
    json r = c.start();
    EXPECT_EQ(r["result"]["serverInfo"]["name"], "fnrenum-lsp");
    EXPECT_EQ(r["result"]["serverInfo"]["version"], FNRENUM_VERSION);
    const json& caps = r["result"]["capabilities"];
    // UTF-16 is what the protocol falls back on when the client and server agree on nothing else.
    EXPECT_EQ(caps["positionEncoding"], "utf-16");
    // In the protocol 2 means incremental sync: the editor may send ranges instead of whole texts,
    // which the didChange tests below depend on.
    EXPECT_EQ(caps["textDocumentSync"]["change"], 2);
    EXPECT_EQ(caps["textDocumentSync"]["openClose"], true);
    EXPECT_EQ(caps["documentFormattingProvider"], true);
    EXPECT_EQ(c.request("shutdown", nullptr)["result"], nullptr);
    // Between shutdown and exit the server still answers, but a request gets the protocol's
    // "invalid request" error, even for a method it supports.
    EXPECT_EQ(
        c.request("textDocument/formatting", {{"textDocument", text_document()}})["error"]["code"],
        -32600);
    c.notify("exit", nullptr);
    EXPECT_EQ(c.finish(), 0);
  }
  {
    lsp_client c;
    // Before initialize a request gets "server not initialized". The refused shutdown must not
    // count as one either: the session starts normally afterwards, and its exit still gives status
    // 1.
    EXPECT_EQ(c.request("shutdown", nullptr)["error"]["code"], -32002);
    c.start();
    EXPECT_EQ(c.request("textDocument/rename", json::object())["error"]["code"], -32601);
    // Notifications have no answer, so these three show their effect only indirectly: the next
    // request must get its own reply, and standard error must be empty at the end.
    c.notify("workspace/somethingNew", json::object());
    c.notify("$/setTrace", {{"value", "verbose"}});
    c.notify("$/cancelRequest", {{"id", 1}});
    // A second initialize is refused; the session that the first one set up goes on.
    EXPECT_EQ(c.request("initialize", {{"capabilities", json::object()}})["error"]["code"], -32600);
    c.notify("exit", nullptr);  // without shutdown
    EXPECT_EQ(c.finish(), 1);
    EXPECT_EQ(c.errors(), "");
  }
  {
    lsp_client c;
    c.start();
    EXPECT_EQ(c.finish(), 1);  // the input ends without exit
  }
}

TEST(LspProtocol, AnArgumentTheServerDoesNotTakeIsAUsageError) {
  for (const char* arg : {"--port=9", "--position-encoding=utf-32", "--position-encoding",
                          "--position-encoding=", "-stdio"}) {
    // The accepted option comes first, so the refusal must be due to the second. No message is
    // sent before finish(), so the status comes from the arguments alone, and 2 sets it apart from
    // the 1 of a session that ended badly.
    lsp_client c({"--stdio", arg});
    EXPECT_EQ(c.finish(), 2) << arg;
    EXPECT_NE(c.errors().find("usage: fnrenum-lsp [--stdio] [--position-encoding=utf-8|utf-16]"),
              std::string::npos)
        << arg;
  }
}

// A client that sends byte columns and says nothing of encodings, as Vim's ALE does, and one
// that offers UTF-8: the option wins over both.
TEST(LspProtocol, ThePositionEncodingOptionOverridesTheClient) {
  // Where the columns below come from: "Caf" is 3, the "é" 1 UTF-16 unit or 2 bytes, and the space
  // 1, so the bracket of [9] is at 3 + 1 + 1 = 5 in UTF-16 and 3 + 2 + 1 = 6 in UTF-8.
  const std::string text = "Caf\xc3\xa9 [9].\n" + marker_line + "[1] One [1].\n";
  struct {
    const char* option;
    bool client_offers_utf8;
    const char* encoding;
    int column;
  } cases[] = {{"--position-encoding=utf-8", false, "utf-8", 6},
               {"--position-encoding=utf-8", true, "utf-8", 6},
               {"--position-encoding=utf-16", true, "utf-16", 5}};
  for (const auto& k : cases) {
    lsp_client c({k.option});
    EXPECT_EQ(c.start(k.client_offers_utf8)["result"]["capabilities"]["positionEncoding"],
              k.encoding);
    c.open(uri, text, 1);
    std::optional<json> d = c.diagnostics(uri);
    ASSERT_TRUE(d);
    EXPECT_EQ(listed(*d), std::vector<std::string>{"0:" + std::to_string(k.column) +
                                                   " reference [9] names no footnote"})
        << k.option;
  }
}

TEST(LspProtocol, DiagnosticsInBothEncodings) {
  // "é" is one UTF-16 unit and two bytes, "𝄞" two units and four bytes.
  const std::string text = "A claim\xc3\xa9\xf0\x9d\x84\x9e [9] and [1][2].\n" + marker_line +
                           "[1] One.\n[2] Two.\n[2] Again.\n";
  for (bool utf8 : {false, true}) {
    lsp_client c;
    EXPECT_EQ(c.start(utf8)["result"]["capabilities"]["positionEncoding"],
              utf8 ? "utf-8" : "utf-16");
    // A version other than 1, so that the check below shows the number is carried from didOpen
    // into the diagnostics and not made up by the server.
    c.open(uri, text, 7);
    std::optional<json> d = c.diagnostics(uri);
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)["version"], 7);
    // "A claim" is 7 and the space before the bracket 1. With the two characters between them that
    // is 7 + 1 + 2 + 1 = 11 units, or 7 + 2 + 4 + 1 = 14 bytes.
    int col = utf8 ? 14 : 11;
    EXPECT_EQ(listed(*d), (std::vector<std::string>{
                              "0:" + std::to_string(col) + " reference [9] names no footnote",
                              "4:0 footnote [2] is defined again (first defined on line 4)"}));
    const json& undefined = (*d)["diagnostics"][0];
    // "[9]" is ASCII, so it is 3 long in both encodings; only its start moves.
    EXPECT_EQ(undefined["range"]["end"]["character"], col + 3);  // the brackets included
    EXPECT_EQ(undefined["severity"], 2);
    EXPECT_EQ(undefined["source"], "fnrenum");
    EXPECT_EQ(undefined["code"], "names-no-footnote");
    const json& again = (*d)["diagnostics"][1];
    EXPECT_EQ(again["code"], "defined-again");
    EXPECT_EQ(again["range"]["end"], json({{"line", 4}, {"character", 3}}));
    // The related location points at the definition that came first, so an editor can lead the
    // writer from the repeated note to the earlier one.
    const json& first = again["relatedInformation"][0]["location"];
    EXPECT_EQ(first["uri"], uri);
    EXPECT_EQ(first["range"]["start"], json({{"line", 3}, {"character", 0}}));
    EXPECT_EQ(first["range"]["end"], json({{"line", 3}, {"character", 3}}));

    // An editor shows the last list published for a document until another replaces it, so closing
    // must publish an empty one or the old warnings would stay on screen.
    c.notify("textDocument/didClose", {{"textDocument", text_document()}});
    d = c.diagnostics(uri);
    ASSERT_TRUE(d);
    EXPECT_TRUE((*d)["diagnostics"].empty());
  }
}

TEST(LspProtocol, EveryKindOfWarningAndItsRange) {
  lsp_client c;
  c.start();
  // The second line is not a marker, because of its leading space and its capitals. With no real
  // marker in the text, [0007] gets no warning and the look-alike is the only one.
  c.open("file:///a", "x [0007]\n @FootNote:\r\n");
  // An indented [1] in the section is not a definition. Its warning starts at the bracket, column
  // 3, past the indentation. [3] starts its line and so is a definition, one that nothing cites.
  c.open("file:///b", "x\n" + marker_line + "   [1] indented\n[3] never\n");
  std::optional<json> a = c.diagnostics("file:///a"), b = c.diagnostics("file:///b");
  ASSERT_TRUE(a && b);
  // The look-alike is not seen with a carriage return: the document is read by its lines.
  ASSERT_EQ((*a)["diagnostics"].size(), 1u);
  EXPECT_EQ((*a)["diagnostics"][0]["code"], "marker-lookalike");
  EXPECT_EQ((*a)["diagnostics"][0]["range"]["end"], json({{"line", 1}, {"character", 11}}));
  ASSERT_EQ((*b)["diagnostics"].size(), 2u);
  EXPECT_EQ((*b)["diagnostics"][0]["range"]["start"], json({{"line", 2}, {"character", 3}}));
  EXPECT_EQ((*b)["diagnostics"][1]["code"], "never-referenced");
  EXPECT_EQ((*b)["diagnostics"][1]["range"]["start"]["line"], 3);

  // Here the section has no definition at all, which adds a warning on the marker line itself. The
  // other warning is for the [5] in the body, columns 2 to 5; the indented [5] gets none of its
  // own.
  c.open("file:///c", "x [5]\n" + marker_line + "   [5] indented\n");
  std::optional<json> cd = c.diagnostics("file:///c");
  ASSERT_TRUE(cd);
  ASSERT_EQ((*cd)["diagnostics"].size(), 2u);
  EXPECT_EQ((*cd)["diagnostics"][0]["range"]["end"]["character"], 5);
  EXPECT_EQ((*cd)["diagnostics"][1]["code"], "no-definition-line");
  // The range is the 10 characters of the marker, without its line end.
  EXPECT_EQ((*cd)["diagnostics"][1]["range"]["end"], json({{"line", 1}, {"character", 10}}));
}

TEST(LspProtocol, AllWarningsUpToAThousand) {
  // One count below the limit of 1,000, where all must be published, and one above it, where the
  // list is cut.
  for (int refs : {150, 1200}) {
    std::string text;
    // Each number is different and on its own line, so the warning at index i belongs to line i.
    for (int i = 0; i < refs; ++i) text += "[" + std::to_string(100 + i) + "]\n";
    lsp_client c;
    c.start();
    // The note cites itself, so it is not reported as never referenced and the count is exactly
    // the number of references in the body.
    c.open(uri, text + marker_line + "[1] x [1]\n");
    std::optional<json> d = c.diagnostics(uri);
    ASSERT_TRUE(d);
    ASSERT_EQ((*d)["diagnostics"].size(), static_cast<std::size_t>(std::min(refs, 1000)));
    // For 150 references this looks at 999 % 150 = 99, for 1,200 at 999, the last one kept. Both
    // show that the warnings come in text order and that the cut drops those at the end.
    EXPECT_EQ((*d)["diagnostics"][999 % refs]["range"]["start"]["line"], 999 % refs);
  }
}

TEST(LspProtocol, IncrementalEdits) {
  lsp_client c;
  c.start();
  c.open(uri, "See [1].\n" + marker_line + "[1] One.\n");
  ASSERT_TRUE(c.diagnostics(uri));
  // Two changes in one notification, the second in the text the first left.
  did_change(c, 2, {change(0, 4, 0, 4, "[2] "), change(0, 3, 0, 3, "\xc3\xa9")});
  std::optional<json> d = c.diagnostics(uri);
  ASSERT_TRUE(d);
  EXPECT_EQ((*d)["version"], 2);
  // The first change gives "See [2] [1].", the second "Seeé [2] [1].", so [2] starts at column 5
  // in UTF-16 units; counted in bytes it would be 6.
  EXPECT_EQ(listed(*d), std::vector<std::string>{"0:5 reference [2] names no footnote"});
  // A change without a range is the whole text.
  did_change(c, 3, {json::object({{"text", "[4]\n" + marker_line + "[4] x\n"}})});
  d = c.diagnostics(uri);
  ASSERT_TRUE(d);
  EXPECT_EQ((*d)["version"], 3);
  EXPECT_TRUE((*d)["diagnostics"].empty());
  // rangeLength is ignored: eglot counts it in characters.
  json with_length = change(0, 1, 0, 2, "7");
  // The range covers one character, so a server that went by this length would delete far past the
  // "4".
  with_length["rangeLength"] = 99;
  did_change(c, 4, {with_length});
  d = c.diagnostics(uri);
  ASSERT_TRUE(d);
  // One edit causes both warnings: the body now cites [7], which has no note, and note [4] has
  // lost its only citation.
  EXPECT_EQ(listed(*d), (std::vector<std::string>{"0:0 reference [7] names no footnote",
                                                  "2:0 footnote [4] is never referenced"}));
}

TEST(LspProtocol, FormattingIsMinimalAndKeepsLineEnds) {
  lsp_client c;
  c.start();
  c.open(uri, "A[2] B[1] C[007]\r\n" + std::string("@footnote:\r\n[2] x\r\n[1] y [2]"));
  json r = formatting(c);
  ASSERT_TRUE(r["result"].is_array());
  EXPECT_EQ(r["result"].size(), 6u);  // [2] [1] [007] in the body, [2] [1] [2] in the section
  // Only the digits are replaced, columns 2 to 3, not the brackets around them. [2] becomes 1
  // because it is cited first.
  EXPECT_EQ(r["result"][0], json({{"range",
                                   {{"start", {{"line", 0}, {"character", 2}}},
                                    {"end", {{"line", 0}, {"character", 3}}}}},
                                  {"newText", "1"}}));
  // The notes keep their places and get new numbers, [007] has no note and only loses its zeros,
  // and the CRLFs and the missing last line end stay as they were.
  EXPECT_EQ(apply_edits("A[2] B[1] C[007]\r\n@footnote:\r\n[2] x\r\n[1] y [2]", r["result"], false),
            "A[1] B[2] C[7]\r\n@footnote:\r\n[1] x\r\n[2] y [1]");
  c.open("file:///ordered", "a[1]\n" + marker_line + "[1] x\n");
  // Nothing to change is an empty array, which a client can tell from the error that a document
  // never opened gets.
  EXPECT_EQ(formatting(c, "file:///ordered")["result"], json::array());
  EXPECT_EQ(formatting(c, "file:///never-opened")["error"]["code"], -32602);
}

TEST(LspProtocol, RenumberActionOnlyWhereItChangesSomething) {
  lsp_client c;
  c.start();
  c.open(uri, "a[2] b[1]\n" + marker_line + "[2] x\n[1] y\n");
  c.open("file:///ordered", "a[1]\n" + marker_line + "[1] x\n");
  // A null `only` leaves the filter out of the context altogether, since in the protocol a missing
  // filter asks for every kind.
  auto actions = [&](const std::string& u, json only) {
    json context = {{"diagnostics", json::array()}};
    if (!only.is_null()) context["only"] = only;
    return c.request("textDocument/codeAction", {{"textDocument", text_document(u)},
                                                 {"range", change(0, 0, 0, 0, "")["range"]},
                                                 {"context", context}})["result"];
  };
  // Under "source" the sort too, which here changes what renumbering changes.
  json sources = actions(uri, json::array({"source"}));
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0]["title"], "Sort footnotes by first citation");
  EXPECT_EQ(sources[0]["edit"], sources[1]["edit"]);
  // Kinds are hierarchical, split at dots: asking for source.fixAll also finds
  // source.fixAll.fnrenum. The sort action is not under it, so one action is left.
  json offered = actions(uri, json::array({"source.fixAll"}));
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0]["title"], "Renumber footnotes");
  EXPECT_EQ(offered[0]["kind"], "source.fixAll.fnrenum");
  // The action and the formatting request must give the same edits, whichever way the writer asks.
  EXPECT_EQ(offered[0]["edit"]["changes"][uri], formatting(c)["result"]);
  EXPECT_EQ(actions(uri, json::array({"source.fixAll"})).size(), 1u);
  EXPECT_EQ(actions(uri, json::array({"quickfix"})), json::array());
  // "source.fix" is a prefix of the kind's letters but not a parent of it, so a plain string
  // prefix test in the server would fail here.
  EXPECT_EQ(actions(uri, json::array({"source.fix"})), json::array());
  EXPECT_EQ(actions("file:///ordered", json::array({"source"})), json::array());

  // A client that takes versioned document changes gets the edit as one, for its version.
  lsp_client versioned;
  versioned.request(
      "initialize",
      {{"capabilities", {{"workspace", {{"workspaceEdit", {{"documentChanges", true}}}}}}}});
  versioned.open(uri, "a[2] b[1]\n" + marker_line + "[2] x\n[1] y\n", 5);
  json action = versioned.request(
      "textDocument/codeAction",
      {{"textDocument", text_document()},
       {"range", change(0, 0, 0, 0, "")["range"]},
       {"context",
        {{"diagnostics", json::array()}, {"only", json::array({"source.fixAll"})}}}})["result"][0];
  const json& changed = action["edit"]["documentChanges"][0];
  // The edit carries the version it was computed for, 5 as opened, so that an editor whose text
  // has moved on can refuse it.
  EXPECT_EQ(changed["textDocument"], json({{"uri", uri}, {"version", 5}}));
  EXPECT_EQ(changed["edits"], offered[0]["edit"]["changes"][uri]);
}

// Bad input: an error answers a request, a line on standard error a notification, and the
// server goes on with the document as it was; a change to it that cannot be applied puts it out
// of step with the editor until it is opened again.
TEST(LspProtocol, BadInputLeavesTheServerAndItsDocuments) {
  // One message and what must come of it. Either `raw` or `message` is sent, never both; `raw`
  // wins when it is not empty.
  struct bad_case {
    const char* name;
    std::string raw;  // sent as is, when set
    json message;     // sent framed otherwise
    int error_code;   // expected in a response, 0 for a notification
    // A part of the line expected on standard error; null when the case checks only the error
    // response.
    const char* logged;
    bool loses_track = false;  // a change that the editor made and the server could not
  };
  // The length is the body's true size in bytes, so the framing is right and only the body is
  // wrong. The server can then find the start of the next message.
  auto framed = [](const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  auto changed = [](json range) {
    return json{{"jsonrpc", "2.0"},
                {"method", "textDocument/didChange"},
                {"params",
                 {{"textDocument", {{"uri", uri}, {"version", 9}}},
                  {"contentChanges", {{{"range", range}, {"text", "X"}}}}}}};
  };
  auto range = [](json line, json character) {
    return json{{"start", {{"line", line}, {"character", character}}},
                {"end", {{"line", 0}, {"character", 30}}}};
  };
  const std::vector<bad_case> cases = {
      {"not JSON", framed("{\"jsonrpc\": \"2.0\", "), nullptr, -32700, "not JSON"},
      {"not an object", framed("[1, 2]"), nullptr, -32600, "not a JSON object"},
      {"nested too deep", framed(std::string(5000, '[') + std::string(5000, ']')), nullptr, -32700,
       "nested over 1,000 deep"},
      {"invalid UTF-8", framed("{\"jsonrpc\":\"2.0\",\"method\":\"x\",\"params\":\"\xff\xfe\"}"),
       nullptr, -32700, "not JSON"},
      {"no method", "", {{"jsonrpc", "2.0"}, {"id", 50}}, -32600, "without a method"},
      {"an id that is an object",
       "",
       {{"jsonrpc", "2.0"}, {"id", {{"a", 1}}}, {"method", "x"}},
       -32600,
       "id is neither"},
      {"missing params",
       "",
       {{"jsonrpc", "2.0"}, {"id", 51}, {"method", "textDocument/formatting"}},
       -32602,
       nullptr},
      {"mistyped uri",
       "",
       {{"jsonrpc", "2.0"},
        {"id", 52},
        {"method", "textDocument/formatting"},
        {"params", {{"textDocument", {{"uri", 5}}}}}},
       -32602,
       nullptr},
      {"didChange for a document never opened",
       "",
       {{"jsonrpc", "2.0"},
        {"method", "textDocument/didChange"},
        {"params",
         {{"textDocument", {{"uri", "file:///other"}, {"version", 2}}},
          {"contentChanges", json::array()}}}},
       0,
       "file:///other is not open"},
      {"a line given as a string", "", changed(range("0", 0)), 0,
       "params.contentChanges[0].range.start.line is not a whole number", true},
      {"a negative line", "", changed(range(-1, 0)), 0, "range.start.line is not a whole number",
       true},
      {"an enormous character", "", changed(range(0, 1099511627776)), 0,
       "range.start.character is not a whole number", true},
      {"a character that is a fraction", "", changed(range(0, 1.5)), 0, "is not a whole number",
       true},
      {"inside a surrogate pair", "", changed(range(0, 2)), 0, "inside a character", true},
      {"a reversed range", "",
       changed(
           {{"start", {{"line", 0}, {"character", 5}}}, {"end", {{"line", 0}, {"character", 1}}}}),
       0, "ends before it starts", true},
      {"contentChanges not an array",
       "",
       {{"jsonrpc", "2.0"},
        {"method", "textDocument/didChange"},
        {"params", {{"textDocument", {{"uri", uri}, {"version", 2}}}, {"contentChanges", 3}}}},
       0,
       "is not an array",
       true},
      {"didOpen without text",
       "",
       {{"jsonrpc", "2.0"},
        {"method", "textDocument/didOpen"},
        {"params", {{"textDocument", {{"uri", uri}, {"version", 2}}}}}},
       0,
       "params.textDocument.text is missing"},
  };
  // In UTF-16 the "a" is unit 0 and the clef units 1 and 2, so the case that starts at character 2
  // points between the two halves of the clef.
  const std::string text = "a\xf0\x9d\x84\x9e[2] b[1]\n" + marker_line + "[2] x\n[1] y\n";
  lsp_client c;
  c.start();
  c.open(uri, text);
  std::optional<json> before = c.diagnostics(uri);
  ASSERT_TRUE(before);
  json expected_edits = formatting(c)["result"];
  // Both numbers change in both places: [2] and [1] in the body, [2] and [1] in the section. These
  // edits are the measure for every case below.
  ASSERT_EQ(expected_edits.size(), 4u);
  for (const bad_case& b : cases) {
    // Standard error accumulates over the whole session, so its length now marks where this case's
    // lines begin.
    std::string errors_before = c.errors();
    if (!b.raw.empty()) {
      c.send_raw(b.raw);
    } else {
      c.send(b.message);
    }
    if (b.error_code != 0) {
      std::optional<json> r = c.receive();
      ASSERT_TRUE(r) << b.name;
      EXPECT_EQ((*r)["error"]["code"], b.error_code) << b.name;
    }
    if (b.loses_track) {
      // Nothing is published for a text that is not the editor's, no edit is given for it,
      // and the writer is told how to bring it back.
      std::optional<json> cleared = c.diagnostics(uri);
      ASSERT_TRUE(cleared) << b.name;
      EXPECT_TRUE((*cleared)["diagnostics"].empty()) << b.name;
      std::optional<json> told = c.notification("window/showMessage");
      ASSERT_TRUE(told) << b.name;
      EXPECT_EQ((*told)["type"], 1);
      EXPECT_NE((*told)["message"].get<std::string>().find("close it and open it again"),
                std::string::npos);
      // The protocol's "content modified" error: edits computed from a text that the editor no
      // longer has would land in the wrong places.
      EXPECT_EQ(formatting(c)["error"]["code"], -32801) << b.name;
      // Closing and opening each publish diagnostics once. Both must be read here, or the next
      // case would take one of them for its own.
      c.notify("textDocument/didClose", {{"textDocument", text_document()}});
      ASSERT_TRUE(c.diagnostics(uri));
      c.open(uri, text);
      ASSERT_TRUE(c.diagnostics(uri));
    }
    // The document is as it was: the same edits renumber it.
    EXPECT_EQ(formatting(c)["result"], expected_edits) << b.name;
    if (b.logged != nullptr) {
      // Read only after formatting has been answered. A notification has no reply to wait for, so
      // that answer is what shows the server has got past the bad message.
      std::string logged = c.errors().substr(errors_before.size());
      EXPECT_NE(logged.find(b.logged), std::string::npos) << b.name << ": " << logged;
    }
  }
  // A range past the end is taken as the end, and said so.
  c.send(changed(
      {{"start", {{"line", 0}, {"character", 99}}}, {"end", {{"line", 40}, {"character", 0}}}}));
  std::optional<json> d = c.diagnostics(uri);
  ASSERT_TRUE(d);
  // Version 9 is the one changed() sends, so the edit was applied and not refused like the ranges
  // above.
  EXPECT_EQ((*d)["version"], 9);
  EXPECT_NE(c.errors().find("taken as that end"), std::string::npos);
  // None of the bad input may show in the exit status: after a proper shutdown it is still 0.
  c.request("shutdown", nullptr);
  c.notify("exit", nullptr);
  EXPECT_EQ(c.finish(), 0);
}

// Unlike a bad body, whose length is known, a broken header leaves no way to tell where the next
// message starts, so the server must stop with status 1 and say why.
TEST(LspProtocol, UnreadableStreamsEndTheServer) {
  struct stream_case {
    const char* name;
    std::string bytes;
    const char* logged;
  };
  // 1073741825 is 1 GiB plus one byte, and no body follows it, so the header alone must be enough
  // to refuse it. The message cut short announces 100 bytes and sends 10, and the endless header's
  // 70,000 bytes are over the 65,536 allowed, with no line end among them.
  const std::vector<stream_case> cases = {
      {"no Content-Length", "Content-Type: application/json\r\n\r\n{}", "no Content-Length"},
      {"over 1 GiB", "Content-Length: 1073741825\r\n\r\n", "over 1 GiB"},
      {"not a number", "Content-Length: 12a\r\n\r\n", "not a length"},
      {"a header line without a colon", "Content-Length 5\r\n\r\n", "without a colon"},
      {"ends inside a message", "Content-Length: 100\r\n\r\n{\"jsonrpc\"",
       "ended inside a message"},
      {"ends inside a header", "Content-Len", "ended inside a message header"},
      {"endless header", std::string(70000, 'x'), "more than 64 KiB"},
  };
  for (const stream_case& s : cases) {
    lsp_client c;
    c.send_raw(s.bytes);
    // finish() also ends the input, which the two cases that stop part way need in order to be
    // noticed.
    EXPECT_EQ(c.finish(), 1) << s.name;
    EXPECT_NE(c.errors().find(s.logged), std::string::npos) << s.name << ": " << c.errors();
  }
}

TEST(LspProtocol, AFailedWriteEndsTheServer) {
  // A second request follows the failed answer: the server says so once and stops.
  std::string body = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})";
  // The backslashes are doubled so that the shell's printf, not the C++ compiler, turns them into
  // CR and LF. The body goes through the same printf, so it must hold no percent sign, backslash
  // or single quote.
  std::string message = "Content-Length: " + std::to_string(body.size()) + "\\r\\n\\r\\n" + body;
  // The order of the redirections matters: standard error is first pointed at the pipe, then
  // standard output alone at /dev/full, where each write fails for lack of space. The other way
  // round, the message would be lost there too.
  std::string command =
      "printf '" + message + message + "' | " + FNRENUM_LSP_BINARY + " 2>&1 > /dev/full";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string said;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) said += buf;
  // The shell's status is that of the last command in the pipeline, which is the server and not
  // printf.
  int status = pclose(p);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // Compared whole, so a second complaint for the second request would fail the test.
  EXPECT_EQ(said, "fnrenum-lsp: cannot write to standard output: No space left on device\n");
}

TEST(LspProtocol, ABurstOfChangesIsAnalysedOnce) {
  lsp_client c;
  c.start();
  std::string text = "Start.\n" + marker_line + "[1] x\n";
  c.open(uri, text);
  ASSERT_TRUE(c.diagnostics(uri));
  // 300 changes in one write, each adding a reference to a note that does not exist.
  std::string burst;
  // Versions 2 to 301, each putting its own number in brackets at the very start of the text, so
  // every change adds a different undefined reference.
  for (int v = 2; v <= 301; ++v) {
    json m = {{"jsonrpc", "2.0"},
              {"method", "textDocument/didChange"},
              {"params",
               {{"textDocument", {{"uri", uri}, {"version", v}}},
                {"contentChanges", {change(0, 0, 0, 0, "[" + std::to_string(v) + "]")}}}}};
    std::string body = m.dump();
    burst += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  // Sent raw and in one piece, so that later changes are already waiting while the server handles
  // the first ones.
  c.send_raw(burst);
  std::vector<int> versions;
  std::size_t last_count = 0;
  // The first result may take up to 10 seconds; after that, 300 ms of silence ends the loop, as
  // does version 301, the last one sent.
  while (std::optional<json> d = c.diagnostics(uri, versions.empty() ? 10000ms : 300ms)) {
    versions.push_back((*d)["version"].get<int>());
    last_count = (*d)["diagnostics"].size();
    if (versions.back() == 301) break;
  }
  ASSERT_FALSE(versions.empty());
  EXPECT_EQ(versions.back(), 301);
  EXPECT_EQ(last_count, 301u);  // 300 undefined references and the never referenced [1]
  // Not exactly one, because the burst may reach the server in several reads, each of which may
  // end in an analysis.
  EXPECT_LT(versions.size(), 10u) << "diagnostics published for most versions of the burst";
  EXPECT_TRUE(std::is_sorted(versions.begin(), versions.end()));
  // Nothing stale follows.
  EXPECT_FALSE(c.diagnostics(uri, 200ms));
}

}  // namespace
}  // namespace fnrenum::lsp
