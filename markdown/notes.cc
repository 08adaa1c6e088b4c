#include "notes.h"

#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "blocks.h"

namespace fnrenum::markdown {

bool digits_label(std::string_view label) {
  if (label.empty()) return false;
  for (char c : label) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

namespace {

// A label as the renderer compares it, as a view: of the label itself where it is already so (a
// label of digits or lower-case letters, as most are), else of its normal form kept in `kept`.
std::string_view key_of(std::string_view label, std::deque<std::string>& kept) {
  for (char c : label) {
    if ((c >= 'A' && c <= 'Z') || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      kept.push_back(normal_label(label));
      return kept.back();
    }
  }
  return label;
}

}  // namespace

void resolve(std::string_view text, const reading& r, notes* out) {
  *out = notes();
  std::deque<std::string> kept;
  std::unordered_map<std::string_view, std::uint32_t> by_key;
  by_key.reserve(r.definitions.size());
  out->defined.reserve(r.definitions.size());
  for (std::uint32_t d = 0; d < r.definitions.size(); ++d) {
    const note_definition& def = r.definitions[d];
    auto [it, added] = by_key.try_emplace(key_of(label_of(text, def.open, def.close), kept),
                                          static_cast<std::uint32_t>(out->list.size()));
    if (added) out->list.push_back({d, 0, 0});
    out->defined.push_back(it->second);
  }
  // The renderer takes a label's definitions as their blocks end, one nested in another of the
  // same label first, and renders the first it takes: the one whose block ends first, the
  // innermost where they end together.
  for (std::uint32_t d = 0; d < r.definitions.size(); ++d) {
    note& n = out->list[out->defined[d]];
    if (r.definitions[d].end < r.definitions[n.definition].end ||
        (r.definitions[d].end == r.definitions[n.definition].end && d > n.definition)) {
      n.definition = d;
    }
  }
  out->cited.reserve(r.references.size());
  for (const note_reference& ref : r.references) {
    std::uint32_t n = no_note;
    if (ref.one_line) {
      auto it = by_key.find(key_of(label_of(text, ref.open, ref.close), kept));
      if (it != by_key.end()) n = it->second;
    }
    out->cited.push_back(n);
    if (n != no_note && out->list[n].shown == 0) out->list[n].shown = ++out->shown;
  }
  // Notes never cited follow the cited ones, in the order their definitions stand.
  std::uint32_t next = out->shown;
  std::unordered_set<std::uint64_t> numbers;
  for (note& n : out->list) {
    std::uint64_t place = n.shown != 0 ? n.shown : ++next;
    const note_definition& def = r.definitions[n.definition];
    if (digits_label(label_of(text, def.open, def.close))) {
      n.number = place;
      numbers.insert(place);
    }
  }
  for (std::uint32_t i = 0; i < r.references.size(); ++i) {
    if (out->cited[i] != no_note) continue;
    std::string_view label = label_of(text, r.references[i].open, r.references[i].close);
    if (!digits_label(label) || label.size() > 19 || (label.size() > 1 && label[0] == '0')) {
      continue;
    }
    if (numbers.count(std::stoull(std::string(label))) > 0) {
      out->taken_literal = i;
      break;
    }
  }
}

namespace {

void relabel(std::string_view text, std::uint64_t open, std::uint64_t close, const note* n,
             std::vector<label_edit>& out) {
  if (n == nullptr || n->number == 0) return;
  std::string_view label = label_of(text, open, close);
  std::string number = std::to_string(n->number);
  if (label == number) return;
  auto from = static_cast<std::uint64_t>(label.data() - text.data());
  out.push_back({from, from + label.size(), std::move(number)});
}

}  // namespace

std::vector<label_edit> renumbering(std::string_view text, const reading& r, const notes& n) {
  std::vector<label_edit> out;
  std::size_t d = 0;
  auto definitions_before = [&](std::uint64_t offset) {
    for (; d < r.definitions.size() && r.definitions[d].open < offset; ++d) {
      const note_definition& def = r.definitions[d];
      relabel(text, def.open, def.close, &n.list[n.defined[d]], out);
    }
  };
  for (std::size_t i = 0; i < r.references.size(); ++i) {
    const note_reference& ref = r.references[i];
    definitions_before(ref.open);
    relabel(text, ref.open, ref.close, n.cited[i] != no_note ? &n.list[n.cited[i]] : nullptr, out);
  }
  definitions_before(UINT64_MAX);
  return out;
}

std::string applied(std::string_view text, const std::vector<label_edit>& edits) {
  std::string out;
  std::size_t at = 0;
  for (const label_edit& e : edits) {
    out.append(text, at, e.from - at);
    out += e.text;
    at = e.to;
  }
  out.append(text, at, std::string_view::npos);
  return out;
}

}  // namespace fnrenum::markdown
