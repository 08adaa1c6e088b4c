/*
 * Builds a Markdown text from a seed: one to twelve blocks, each appended to a single output
 * string. A block writes its lines through one helper that puts the enclosing quotes' and items'
 * prefix before them and a line end after them, and fills them with inline parts that are mostly
 * references and odd words. Quotes and list items make further blocks with a longer prefix, down
 * to a fixed depth. All choices draw in turn on one generator, so adding, dropping or moving a
 * draw changes what the seeds give from there on.
 */
#include "random_markdown.h"

#include <random>
#include <vector>

namespace fnrenum::testing {

namespace {

class maker {
 public:
  // The line end and the mix are drawn before any text, so they hold for all its blocks.
  explicit maker(std::uint32_t seed) : rng_(seed) {
    const char* ends[] = {"\n", "\r\n", "\r"};
    // Mostly one line end for a whole text, sometimes a mix.
    end_ = ends[pick(3)];
    mixed_ = pick(6) == 0;
  }

  std::string text() {
    std::string out;
    int blocks = 1 + pick(12);
    for (int i = 0; i < blocks; ++i) block(out, "", 0);
    return out;
  }

 private:
  // Gives 0 to n - 1, so n must be at least 1. The standard leaves the distribution's method to
  // the library: a seed names the same text only under the same one.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return pick(100) < percent; }

  std::string label() {
    // The last name is a list of characters because a literal would end at its NUL. The count
    // drawn below must match the names here.
    static const std::string names[] = {"a", "note", "Smith", "x1", "b-2", {'n', '\0'}};
    if (chance(80)) {
      // One digit from 1 to 9, at times with a zero before it or a digit after it: 4 may become
      // "04", "47" or "047".
      std::string digits = std::to_string(1 + pick(9));
      if (chance(10)) digits = "0" + digits;
      if (chance(10)) digits += std::to_string(pick(10));
      return digits;
    }
    return names[pick(6)];
  }
  std::string reference() {
    switch (pick(12)) {
      case 0:
        return "[^ " + label() + "]";
      case 1:
        return "\\[^" + label() + "]";
      case 2:
        return "![^" + label() + "]";
      default:
        return "[^" + label() + "]";
    }
  }

  std::string word() {
    // A NUL byte, which the renderer reads as U+FFFD.
    static const std::string words[] = {"word", "é", "日本", "a*b*", "_x_",  "&amp;",
                                        "1.",   "-", "|",    "~",    "#",    "\\",
                                        ">",    "`", "``",   "<",    "\\\"", {'\0'}};
    return words[pick(18)];
  }

  std::string inline_text(int parts) {
    std::string out;
    for (int i = 0; i < parts; ++i) {
      // The first part has no separator, and no parts give an empty string, which a definition
      // uses for a note with no text on its line.
      if (!out.empty()) out += chance(90) ? " " : "\t";
      switch (pick(20)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
          out += reference();
          break;
        case 5:
          out += "`" + reference() + "`";
          break;
        case 6:
          out += "``a ` " + reference() + "``";
          break;
        case 7:
          out += "<span title=\"" + reference() + "\">";
          break;
        case 8:
          out += "<http://example.com/" + std::string(chance(20) ? 1 : 0, '\0') + reference() + ">";
          break;
        case 9:
          // A title with a quote after a backslash, which may end it or not.
          out += "[link " + reference() + "](http://u/" + (chance(50) ? reference() : "") +
                 (chance(30) ? std::string(" \"t") + (chance(50) ? "\\\\" : "\\") + "\" " +
                                   reference() + (chance(50) ? "\"" : "")
                             : "") +
                 ")";
          break;
        case 10:
          out += reference() + "(u)";
          break;
        case 11:
          // "[r]" is a link only if some block happens to write the definition of "r"; otherwise
          // these brackets are plain text.
          out += "[x][r] " + reference() + "[r]";
          break;
        case 12:
          // An image's description holds a reference that the page writes without it.
          out += chance(30) ? "![a " + reference() + "](u)" : "[" + reference() + "]";
          break;
        case 13:
          out += "<!-- " + reference() + " -->";
          break;
        default:
          out += word();
      }
    }
    return out;
  }

  void line(std::string& out, const std::string& prefix, const std::string& s) {
    out += prefix + s;
    // In a mixed text each of the three ends is equally likely. A "\r" followed by an empty line
    // ended with "\n" reads as a single "\r\n", so a blank line may vanish.
    out += mixed_ ? (pick(3) == 0 ? "\r\n" : pick(2) ? "\n" : "\r") : end_;
  }

  void block(std::string& out, const std::string& prefix, int depth) {
    // The first 11 cases hold no other block. From depth 3 on only these are drawn, which ends the
    // recursion.
    switch (pick(depth < 3 ? 16 : 11)) {
      case 0:
      case 1:
      case 2:
      case 3: {  // a paragraph, with a lazy line now and then
        int lines = 1 + pick(3);
        for (int i = 0; i < lines; ++i)
          line(out, i > 0 && chance(20) ? "" : prefix, inline_text(1 + pick(6)));
        break;
      }
      case 4:
      case 5: {  // a definition, with lines after it
        // At most three spaces, since a fourth would make the line indented code.
        std::string head = (chance(20) ? std::string(pick(4), ' ') : "") + "[^" + label() + "]:";
        line(out, prefix, head + (chance(80) ? " " : "") + inline_text(pick(4)));
        int more = pick(3);
        for (int i = 0; i < more; ++i) {
          switch (pick(4)) {
            // After a blank line, only text indented by four columns still belongs to the note.
            case 0:
              line(out, prefix, "");
              line(out, prefix, "    " + inline_text(1 + pick(3)));
              break;
            case 1:
              line(out, prefix, inline_text(1 + pick(3)));
              break;
            case 2:
              line(out, prefix, "\t" + inline_text(1 + pick(3)));
              break;
            default:
              line(out, prefix, "    " + inline_text(1 + pick(3)));
          }
        }
        break;
      }
      case 6:
        line(out, prefix, "");
        break;
      case 7: {  // fenced code
        std::string fence = chance(50) ? "```" : "~~~~";
        line(out, prefix, fence + (chance(30) ? "md" : ""));
        line(out, prefix, inline_text(2));
        // A fence left open takes in the lines after it, up to the end of the quote or item that
        // holds it.
        if (chance(85)) line(out, prefix, fence);
        break;
      }
      case 8:
        line(out, prefix, "");
        line(out, prefix, "    " + inline_text(2));
        break;
      case 9:
        // Opening and closing lines are drawn apart, so a comment may meet "</div>" and stay open
        // into later blocks.
        line(out, prefix, chance(50) ? "<div>" : "<!-- comment");
        line(out, prefix, inline_text(2));
        line(out, prefix, chance(50) ? "</div>" : "-->");
        if (chance(50)) line(out, prefix, "");
        break;
      case 10:
        switch (pick(5)) {
          case 0:
            line(out, prefix, "# " + inline_text(2) + (chance(30) ? " #" : ""));
            break;
          case 1:
            line(out, prefix, inline_text(2));
            line(out, prefix, chance(50) ? "---" : "===");
            break;
          case 2:
            line(out, prefix, "| a | " + reference() + " |");
            line(out, prefix, "|---|---|");
            line(out, prefix, "| " + reference() + " | b |");
            break;
          case 3:
            line(out, prefix,
                 "[r]: /url" + std::string(chance(50) ? " \"t " + reference() + "\"" : ""));
            break;
          default:
            line(out, prefix, "***");
        }
        break;
      case 11:
      case 12: {  // a block quote
        int n = 1 + pick(3);
        for (int i = 0; i < n; ++i) block(out, prefix + (chance(80) ? "> " : ">"), depth + 1);
        break;
      }
      default: {  // a list item
        std::string marker = chance(50) ? "- " : chance(50) ? "1. " : "* ";
        // Later lines must reach the column of the item's text: two spaces under "- ", three under
        // "1. ".
        std::string indent(marker.size(), ' ');
        // Made with no prefix, because its first line follows the marker and the others get theirs
        // below. After "- ", "a\r\nb\n" becomes "- a\r\n  b\n".
        std::string first;
        block(first, "", depth + 1);
        // The item's first block goes after the marker, its later lines under it.
        std::size_t nl = first.find_first_of("\r\n");
        std::string head = first.substr(0, nl == std::string::npos ? first.size() : nl);
        out += prefix + marker + head;
        std::string rest = nl == std::string::npos ? "" : first.substr(nl);
        for (std::size_t i = 0; i < rest.size(); ++i) {
          out += rest[i];
          // A "\r" before "\n" is not yet the end, or the prefix would split the pair. Nothing is
          // added after the last end, as the next block writes its own prefix.
          bool end =
              rest[i] == '\n' || (rest[i] == '\r' && (i + 1 >= rest.size() || rest[i + 1] != '\n'));
          if (end && i + 1 < rest.size()) out += prefix + indent;
        }
        if (pick(2)) block(out, prefix + indent, depth + 1);
      }
    }
  }

  std::mt19937 rng_;
  // Points at a string literal, which outlives the constructor's array.
  const char* end_;
  bool mixed_;
};

}  // namespace

std::string random_markdown(std::uint32_t seed) {
  return maker(seed).text();
}

}  // namespace fnrenum::testing
