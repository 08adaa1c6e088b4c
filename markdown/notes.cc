#include "notes.h"

#include <cstdio>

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

// The notes by label. Most labels are numbers, written without a leading zero and no larger
// than a few times the count of definitions: those are found by their value in an array, the
// rest by their key in a table.
class note_table {
 public:
  explicit note_table(std::size_t definitions) : by_number_(definitions * 2 + 64, no_note) {
    by_key_.reserve(definitions);
  }
  // The note of a label, made `fresh` when it has none; *added says whether it was.
  std::uint32_t take(std::string_view label, std::uint32_t fresh, bool* added) {
    std::uint32_t* slot = number_slot(label);
    if (slot == nullptr) {
      auto [it, made] = by_key_.try_emplace(key_of(label, kept_), fresh);
      *added = made;
      return it->second;
    }
    *added = *slot == no_note;
    if (*added) *slot = fresh;
    return *slot;
  }
  std::uint32_t find(std::string_view label) {
    if (std::uint32_t* slot = number_slot(label)) return *slot;
    auto it = by_key_.find(key_of(label, kept_));
    return it == by_key_.end() ? no_note : it->second;
  }

 private:
  std::uint32_t* number_slot(std::string_view label) {
    if (label.empty() || label.size() > 9 || label[0] == '0') return nullptr;
    std::size_t value = 0;
    for (char c : label) {
      if (c < '0' || c > '9') return nullptr;
      value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    return value < by_number_.size() ? &by_number_[value] : nullptr;
  }

  std::vector<std::uint32_t> by_number_;
  std::deque<std::string> kept_;
  std::unordered_map<std::string_view, std::uint32_t> by_key_;
};

}  // namespace

std::uint32_t taken_by(std::string_view text, const reading& r,
                       const std::vector<std::uint32_t>& cited,
                       const std::unordered_set<std::uint64_t>& numbers) {
  for (std::uint32_t i = 0; i < r.references.size(); ++i) {
    if (cited[i] != no_note) continue;
    std::string_view label = label_of(text, r.references[i].open, r.references[i].close());
    if (!digits_label(label) || label.size() > 19 || (label.size() > 1 && label[0] == '0')) {
      continue;
    }
    if (numbers.count(std::stoull(std::string(label))) > 0) return i;
  }
  return no_note;
}

namespace {

// Whether renumbering rewrites reference i's label.
bool relabelled_reference(std::string_view text, const reading& r, const notes& n,
                          std::uint32_t i) {
  if (n.cited[i] == no_note || n.list[n.cited[i]].number == 0) return false;
  return label_of(text, r.references[i].open, r.references[i].close()) !=
         std::to_string(n.list[n.cited[i]].number);
}

std::uint32_t in_kept_title(std::string_view text, const reading& r, const notes& n) {
  std::size_t t = 0;
  for (std::uint32_t i = 0; i < r.references.size() && t < r.kept_titles.size(); ++i) {
    const note_reference& ref = r.references[i];
    while (t < r.kept_titles.size() && r.kept_titles[t].to <= ref.open) ++t;
    if (t < r.kept_titles.size() && r.kept_titles[t].from <= ref.open &&
        relabelled_reference(text, r, n, i)) {
      return i;
    }
  }
  return no_note;
}

}  // namespace

void resolve(std::string_view text, const reading& r, notes* out) {
  *out = notes();
  note_table table(r.definitions.size());
  out->defined.reserve(r.definitions.size());
  for (std::uint32_t d = 0; d < r.definitions.size(); ++d) {
    const note_definition& def = r.definitions[d];
    bool added = false;
    std::uint32_t n = table.take(label_of(text, def.open, def.close),
                                 static_cast<std::uint32_t>(out->list.size()), &added);
    if (added) out->list.push_back({d, 0, 0});
    out->defined.push_back(n);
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
      n = table.find(label_of(text, ref.open, ref.close()));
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
  out->taken_literal = taken_by(text, r, out->cited, numbers);
  out->in_kept_title = in_kept_title(text, r, *out);
  if (r.caret_links.empty() && r.spaced_caret_links.empty()) return;
  std::unordered_set<std::uint64_t> links(r.caret_links.begin(), r.caret_links.end());
  std::unordered_set<std::uint64_t> spaced(r.spaced_caret_links.begin(),
                                           r.spaced_caret_links.end());
  for (std::uint32_t i = 0; i < r.references.size(); ++i) {
    // "[^ 7]" folds to the label "^ 7", as a space or tab after the "^" stays one space.
    char after = text[r.references[i].open + 2];
    const auto& taken = after == ' ' || after == '\t' ? spaced : links;
    if (relabelled_reference(text, r, *out, i) &&
        taken.count(out->list[out->cited[i]].number) > 0) {
      out->taken_link = i;
      return;
    }
  }
}

namespace {

// Calls `take` with each label of digits, of a reference or of a definition in document
// order, whose text is not its note's number, and that number.
template <typename Take>
void each_relabel(std::string_view text, const reading& r, const notes& n, Take take) {
  char digits[24];
  auto relabel = [&](std::uint64_t open, std::uint64_t close, const note* note) {
    if (note == nullptr || note->number == 0) return;
    std::string_view label = label_of(text, open, close);
    int length =
        std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(note->number));
    std::string_view number(digits, static_cast<std::size_t>(length));
    if (label != number) take(label, number);
  };
  std::size_t d = 0;
  auto definitions_before = [&](std::uint64_t offset) {
    for (; d < r.definitions.size() && r.definitions[d].open < offset; ++d) {
      const note_definition& def = r.definitions[d];
      relabel(def.open, def.close, &n.list[n.defined[d]]);
    }
  };
  for (std::size_t i = 0; i < r.references.size(); ++i) {
    const note_reference& ref = r.references[i];
    definitions_before(ref.open);
    relabel(ref.open, ref.close(), n.cited[i] != no_note ? &n.list[n.cited[i]] : nullptr);
  }
  definitions_before(UINT64_MAX);
}

}  // namespace

void each_renumbering(std::string_view text, const reading& r, const notes& n,
                      const std::function<void(std::uint64_t from, std::uint64_t to,
                                               std::string_view number)>& take) {
  each_relabel(text, r, n, [&](std::string_view label, std::string_view number) {
    auto from = static_cast<std::uint64_t>(label.data() - text.data());
    take(from, from + label.size(), number);
  });
}

std::vector<label_edit> renumbering(std::string_view text, const reading& r, const notes& n) {
  std::vector<label_edit> out;
  each_renumbering(text, r, n, [&](std::uint64_t from, std::uint64_t to, std::string_view number) {
    out.push_back({from, to, std::string(number)});
  });
  return out;
}

std::size_t relabelled(std::string_view text, const reading& r, const notes& n) {
  std::size_t count = 0;
  each_relabel(text, r, n, [&](std::string_view, std::string_view) { ++count; });
  return count;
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
