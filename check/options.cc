/*
 * Turns the command line into an options value in one pass from left to right. read_options takes
 * plain flags itself and tries options that carry a value through value_of, which may move the
 * shared index past a separate value. The first argument that fits nothing ends the pass with a
 * reason in *why, so an earlier --help does not rescue a later bad option.
 */
#include "options.h"

#include <cstring>

namespace fnrenum::check {

const char* const usage =
    "usage: fnrenum-check [--fix] [--diff] [--format=gcc|json|github] [--include=GLOB]\n"
    "                     [--exclude=GLOB] PATH...\n"
    "Checks that the footnotes of each file, and of the files under each folder that have a\n"
    "marker line, are in order: renumbering would change nothing and fnrenum warns of nothing.\n"
    "  --fix             renumber the files not in order, in place\n"
    "  --diff            print the unified diff that --fix writes\n"
    "  --format=FORMAT   gcc (the compilers' form, as fnrenum's warnings), json (JSON Lines)\n"
    "                    or github (GitHub Actions' annotations)\n"
    "  --include=GLOB    walk only the files whose name (or path below the folder, for a glob\n"
    "                    with /) matches; repeatable\n"
    "  --exclude=GLOB    walk none of the files that match; repeatable\n"
    "  --help, --version\n"
    "Exit status: 0 every file in order, 1 one is not (or --fix changed one), 2 a file could not\n"
    "be read or written. See fnrenum-check(1).\n";

namespace {

// The value of option `name` given as "NAME=VALUE" or as "NAME VALUE".
bool value_of(const char* name, int argc, char** argv, int& i, std::string* value) {
  std::size_t n = std::strlen(name);
  // This has to match before argv[i][n] is read: a match proves the argument has at least n
  // characters, so index n is at most its closing NUL.
  if (std::strncmp(argv[i], name, n) != 0) return false;
  if (argv[i][n] == '=') {
    *value = argv[i] + n + 1;
    return true;
  }
  // The separate value is used up here: with i at "--format" and "json" next, i ends on "json" and
  // the caller's ++i steps past it.
  if (argv[i][n] == '\0' && i + 1 < argc) {
    *value = argv[++i];
    return true;
  }
  return false;
}

}  // namespace

std::optional<options> read_options(int argc, char** argv, std::string* why) {
  options o;
  bool paths_only = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    // A lone "-" or an empty argument is a path, and after "--" so is "--fix".
    if (paths_only || arg.empty() || arg[0] != '-' || arg == "-") {
      o.paths.push_back(arg);
    } else if (arg == "--") {
      paths_only = true;
    } else if (arg == "--fix") {
      o.fix = true;
    } else if (arg == "--diff") {
      o.diff = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (value_of("--format", argc, argv, i, &value)) {
      if (value == "gcc") {
        o.format = form::gcc;
      } else if (value == "json") {
        o.format = form::json;
      } else if (value == "github") {
        o.format = form::github;
      } else {
        *why = "unknown format '" + value + "': gcc, json or github";
        return std::nullopt;
      }
    } else if (value_of("--include", argc, argv, i, &value)) {
      o.walk.include.push_back(value);
    } else if (value_of("--exclude", argc, argv, i, &value)) {
      o.walk.exclude.push_back(value);
    } else {
      *why = "unknown option '" + arg + "'";
      return std::nullopt;
    }
  }
  // Tested after the loop, since --help and --version need no path.
  if (o.paths.empty() && !o.help && !o.version) {
    *why = "no path given";
    return std::nullopt;
  }
  return o;
}

}  // namespace fnrenum::check
