// The engine's table of cases: inputs, the output fnrenum gives for each and its warnings.
// The engine, the model and the language server are all checked against it.
#ifndef FNRENUM_TESTS_FORMAT_CASES_H
#define FNRENUM_TESTS_FORMAT_CASES_H

#include <string>
#include <vector>

namespace fnrenum {

struct format_case {
  const char* name;
  std::string input;
  std::string expected;
  // Each warning as "LINE:COLUMN: MESSAGE\n", then "+N more\n" past the cap.
  std::string warnings = "";
};

extern const std::string marker_line;
extern const std::string lookalike;
extern const std::string crlf_hint;
extern const std::string no_definitions;

extern const std::vector<format_case> format_cases;

// A file with more warnings than the command line shows.
format_case capped();

}  // namespace fnrenum

#endif
