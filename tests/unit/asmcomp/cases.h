// Hand-built units of the native back end's tests: each case is a Lambda
// term (or, for the start-up unit, a list of units) whose "-dcmm" dump is
// checked against tests/unit/asmcomp/golden/NAME.cmm.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bytecomp/lambda.h"

namespace asmcomp_test {

// A unit's term and the size of its global block.
struct unit_case {
  int size;
  Lambda::term body;
};

// Runs closure conversion and C-- generation on a unit of name "Test" and
// returns the dump of its phrases. Counters (stamps, exit numbers, labels)
// start from fixed values, so the text is the same in every order of tests.
std::string dump_unit(const std::function<unit_case()>& build);

// The dump of the start-up unit's phrases for the units A and B.
std::string dump_startup();

// When set, dump_unit also writes the unit's description to DIR/NAME.zvx
// (the seeds of the reader's fuzz target).
void write_descriptions_to(const std::string& dir);

// Writes a unit whose description holds inlinable bodies of every kind.
void write_inline_seed(const std::string& file);

// The cases by name, in a fixed order.
const std::vector<std::pair<std::string, std::function<std::string()>>>& cases();

}  // namespace asmcomp_test
