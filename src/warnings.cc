/*
 * Keeps the earliest warnings of a file and turns them into text. Additions pass through a heap
 * bounded by limit_, whose front is the latest warning kept and so the first to give way; the same
 * ordering drives the heap and the final sort. The report prints the sorted copy and derives the
 * number left out from total_, which also counts the dropped ones.
 */
#include "warnings.h"

#include <algorithm>
#include <tuple>

#include "scan.h"

namespace fnrenum {

namespace {

// Arrival breaks the last ties, so the sorted order is fixed even though std::sort is not stable.
bool before(const warning& a, const warning& b) {
  return std::tie(a.line, a.what, a.order) < std::tie(b.line, b.what, b.order);
}

}  // namespace

void warning_list::clear() {
  kept_.clear();
  total_ = 0;
}

void warning_list::add(std::uint64_t line, warning::kind what, std::uint32_t number,
                       std::uint64_t detail, std::uint64_t column) {
  // total_ serves as both arrival number and count, so it advances even for a warning that is
  // dropped below.
  warning w{line, column, what, number, detail, total_++};
  if (kept_.size() == limit_) {
    if (!before(w, kept_.front())) return;
    // pop_heap moves the front to the back, where w overwrites it; the push_heap below then
    // restores the heap.
    std::pop_heap(kept_.begin(), kept_.end(), before);
    kept_.back() = w;
  } else {
    kept_.push_back(w);
  }
  std::push_heap(kept_.begin(), kept_.end(), before);
}

std::vector<warning> warning_list::shown() const {
  std::vector<warning> out = kept_;
  std::sort(out.begin(), out.end(), before);
  return out;
}

namespace {

void append_number(std::string& out, std::uint64_t v) {
  char buf[decimal_room];
  // The digits carry no terminator, so the returned count bounds the append; 20 bytes hold even
  // 18446744073709551615.
  out.append(buf, format_decimal(v, buf));
}

void append_footnote(std::string& out, std::uint32_t n) {
  out += '[';
  append_number(out, n);
  out += ']';
}

// Appends the text of w, without allocating where out has room.
void append_message(std::string& out, const warning& w) {
  switch (w.what) {
    case warning::defined_again:
      out += "footnote ";
      append_footnote(out, w.number);
      out += " is defined again (first defined on line ";
      append_number(out, w.detail);
      out += ')';
      return;
    case warning::never_referenced:
      out += "footnote ";
      append_footnote(out, w.number);
      out += " is never referenced";
      return;
    case warning::names_no_footnote:
      out += "reference ";
      append_footnote(out, w.number);
      out += " names no footnote";
      return;
    case warning::marker_lookalike:
      out +=
          "this line looks like the marker \"@footnote:\" but is not exactly it, so no footnotes "
          "are renumbered";
      if (w.detail) out += " (it ends with a carriage return: CRLF line ends?)";
      return;
    case warning::no_definition_line:
      out +=
          "the footnote section has no definition line (a definition line begins with a "
          "bracketed number in its first column)";
      return;
  }
}

}  // namespace

std::string message(const warning& w) {
  std::string text;
  append_message(text, w);
  return text;
}

std::string message(warning::kind what, std::uint32_t number, std::uint64_t detail) {
  // Line and column stay 0, since append_message does not read them.
  warning w{};
  w.what = what;
  w.number = number;
  w.detail = detail;
  return message(w);
}

std::string counted(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

const char* warning_code(warning::kind what) {
  switch (what) {
    case warning::defined_again:
      return "defined-again";
    case warning::never_referenced:
      return "never-referenced";
    case warning::names_no_footnote:
      return "names-no-footnote";
    case warning::marker_lookalike:
      return "marker-lookalike";
    case warning::no_definition_line:
      return "no-definition-line";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

std::string report(const char* path, const warning_list& list) {
  std::string text;
  text.reserve(4096);
  std::vector<warning> shown = list.shown();
  for (const warning& w : shown) {
    text += path;
    text += ':';
    append_number(text, w.line);
    text += ':';
    append_number(text, w.column);
    text += ": warning: ";
    append_message(text, w);
    text += '\n';
  }
  // With 130 warnings added and a limit of 100, this reports 30 more.
  if (list.total() > shown.size()) {
    text += "fnrenum: ";
    text += path;
    text += ": warning: ";
    append_number(text, list.total() - shown.size());
    text += " more warnings not shown\n";
  }
  return text;
}

}  // namespace fnrenum
