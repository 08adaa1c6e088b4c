#include "renderer.h"

#include <cmark-gfm.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <vector>

#include "notes.h"
#include "reading.h"

namespace fnrenum::testing {

std::string rendered(std::string_view markdown) {
  // Footnotes are the parser's own, set by an option, not one of its extensions.
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE);
  cmark_parser_feed(parser, markdown.data(), markdown.size());
  cmark_node* doc = cmark_parser_finish(parser);
  char* html = cmark_render_html(doc, CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE, nullptr);
  std::string out(html);
  free(html);
  cmark_node_free(doc);
  cmark_parser_free(parser);
  return out;
}

std::string without_note_ids(const std::string& html) {
  static const std::regex ids("\"#?fn(ref)?-[^\"]*\"");
  return std::regex_replace(html, ids, "\"fn\"");
}

namespace {

// A label as the page writes it in an id: percent-encoded for a URL, then escaped for HTML.
std::string label_in_page(const std::string& written) {
  std::string text;
  for (std::size_t i = 0; i < written.size(); ++i) {
    static const std::pair<const char*, char> entities[] = {{"&amp;", '&'},  {"&lt;", '<'},
                                                            {"&gt;", '>'},   {"&quot;", '"'},
                                                            {"&#39;", '\''}, {"&#x27;", '\''}};
    bool entity = false;
    for (auto [name, c] : entities) {
      if (written.compare(i, std::char_traits<char>::length(name), name) == 0) {
        text += c;
        i += std::char_traits<char>::length(name) - 1;
        entity = true;
        break;
      }
    }
    if (!entity) text += written[i];
  }
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string rendered_notes(const std::string& html) {
  static const std::regex ref(
      "<sup class=\"footnote-ref\"><a href=\"#fn-([^\"]*)\" id=\"fnref-[^\"]*\" "
      "data-footnote-ref>([0-9]+)</a></sup>");
  static const std::regex item("<li id=\"fn-([^\"]*)\">");
  std::vector<std::string> refs;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), ref); it != std::sregex_iterator();
       ++it) {
    refs.push_back(label_in_page((*it)[1].str()) + "=" + (*it)[2].str());
  }
  // The page holds the references inside notes in the notes' order, not where the notes stand
  // in the text: the references are compared as a sorted list.
  std::sort(refs.begin(), refs.end());
  std::string out;
  for (const std::string& r : refs) out += r + " ";
  out += "|";
  for (auto it = std::sregex_iterator(html.begin(), html.end(), item); it != std::sregex_iterator();
       ++it) {
    out += " " + label_in_page((*it)[1].str());
  }
  return out;
}

std::string read_notes(std::string_view text) {
  // As checking reads a text: the notes alone.
  markdown::reading r;
  markdown::read(text, &r, markdown::depth::notes);
  markdown::notes n;
  markdown::resolve(text, r, &n);
  auto label = [&](std::uint32_t note) {
    const markdown::note_definition& d = r.definitions[n.list[note].definition];
    // The page holds a NUL byte as U+FFFD.
    std::string written;
    for (char c : markdown::label_of(text, d.open, d.close)) {
      written += c == '\0' ? std::string("\xEF\xBF\xBD") : std::string(1, c);
    }
    return written;
  };
  // A reference inside a definition that is not rendered (never cited, or not the one of its
  // label that is rendered) is not on the page, though it takes its number. The innermost
  // definition that holds it decides: a rendered note is moved out of any that holds it.
  auto on_page = [&](const markdown::note_reference& ref) {
    bool shown = true;
    for (std::uint32_t d = 0; d < r.definitions.size(); ++d) {
      const markdown::note_definition& def = r.definitions[d];
      if (!(def.line <= ref.open && ref.open < def.end)) continue;
      const markdown::note& note = n.list[n.defined[d]];
      shown = note.definition == d && note.shown != 0;
    }
    return shown;
  };
  // A reference in an image's description takes its note's number, but the page writes the
  // description as the image's alt text, without it. Images are among the literal spans of the
  // text read with its places.
  markdown::reading placed;
  markdown::read(text, &placed, markdown::depth::places);
  auto in_image = [&](std::uint64_t at) {
    auto it = std::upper_bound(
        placed.literals.begin(), placed.literals.end(), at,
        [](std::uint64_t a, const markdown::text_span& span) { return a < span.from; });
    if (it == placed.literals.begin()) return false;
    --it;
    return at < it->to && text.compare(it->from, 2, "![") == 0;
  };
  std::vector<std::string> refs;
  for (std::size_t i = 0; i < r.references.size(); ++i) {
    if (n.cited[i] == markdown::no_note || !on_page(r.references[i])) continue;
    if (in_image(r.references[i].open)) continue;
    refs.push_back(label(n.cited[i]) + "=" + std::to_string(n.list[n.cited[i]].shown));
  }
  std::sort(refs.begin(), refs.end());
  std::string out;
  for (const std::string& ref : refs) out += ref + " ";
  out += "|";
  std::map<std::uint32_t, std::uint32_t> by_shown;
  for (std::uint32_t i = 0; i < n.list.size(); ++i) {
    if (n.list[i].shown != 0) by_shown[n.list[i].shown] = i;
  }
  for (auto [shown, note] : by_shown) out += " " + label(note);
  return out;
}

std::string page_body(const std::string& html) {
  static const std::regex ref("<sup class=\"footnote-ref\">.*?</sup>");
  return std::regex_replace(html.substr(0, html.find("<section class=\"footnotes\"")), ref, "");
}

std::vector<std::string> listed_notes(const std::string& html) {
  static const std::regex back(
      " ?<a href=\"#fnref-[^\"]*\" class=\"footnote-backref\"[^>]*>.*?</a>");
  std::vector<std::string> notes;
  std::size_t at = html.find("<section class=\"footnotes\"");
  while (at != std::string::npos && (at = html.find("<li id=\"fn-", at)) != std::string::npos) {
    std::size_t from = html.find('>', at) + 1, to = html.find("</li>", from);
    notes.push_back(page_body(std::regex_replace(html.substr(from, to - from), back, "")));
    at = to;
  }
  return notes;
}

}  // namespace fnrenum::testing
