#include "warnings.h"

#include <algorithm>
#include <tuple>

namespace fnrenum {

namespace {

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
  warning w{line, column, what, number, detail, total_++};
  if (kept_.size() == limit) {
    if (!before(w, kept_.front())) return;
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

std::string message(const warning& w) {
  std::string n = "[" + std::to_string(w.number) + "]";
  switch (w.what) {
    case warning::defined_again:
      return "footnote " + n + " is defined again (first defined on line " +
             std::to_string(w.detail) + ")";
    case warning::never_referenced:
      return "footnote " + n + " is never referenced";
    case warning::names_no_footnote:
      return "reference " + n + " names no footnote";
    case warning::marker_lookalike:
      return std::string(
                 "this line looks like the marker \"@footnote:\" but is not exactly it, "
                 "so no footnotes are renumbered") +
             (w.detail ? " (it ends with a carriage return: CRLF line ends?)" : "");
    case warning::no_definition_line:
      return "the footnote section has no definition line (a definition line begins with a "
             "bracketed number in its first column)";
  }
  return {};
}

std::string report(const char* path, const warning_list& list) {
  std::string text;
  std::vector<warning> shown = list.shown();
  for (const warning& w : shown) {
    text += path;
    text += ":" + std::to_string(w.line) + ":" + std::to_string(w.column) +
            ": warning: " + message(w) + "\n";
  }
  if (list.total() > shown.size()) {
    text += "fnrenum: ";
    text += path;
    text +=
        ": warning: " + std::to_string(list.total() - shown.size()) + " more warnings not shown\n";
  }
  return text;
}

}  // namespace fnrenum
