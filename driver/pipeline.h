// The compilation of one unit as data: a table of named passes, run in order
// over the unit's record.
//
// The record holds the unit's names and formatter and every tree a pass
// hands to the next: a pass reads what earlier passes left in it and leaves
// its own result there. A row of the table names its pass and gives
// - run: the pass itself; an exception it throws ends the unit (the driver
//   reports it), and no later row runs;
// - dump: the option cell that asks for the pass's result to be printed and
//   the printer; when the cell is set, the result is printed on the unit's
//   formatter right after the pass, as "%a@.";
// - check: a verifier of the pass's result, run after the pass and its dump
//   in a checked build (Check::enabled) and never otherwise. It states what
//   the next passes rely on with VIRLA_CHECK, so a broken result stops at the
//   pass that made it, with its message.
// A new phase of the compiler is a new row with its dump and its check; the
// order of the rows is the order of the phases.
#pragma once

#include <span>
#include <string>

#include "parsing/parsetree.h"
#include "typing/core/typedtree.h"
#include "typing/types/types.h"

namespace Format {
class formatter;
}
namespace Lambda {
struct lambda;
}

namespace Pipeline {

// One source file on its way through the passes.
struct unit {
  Format::formatter& ppf;    // receives every dump and the warnings
  std::string sourcefile;    // as named on the command line
  std::string outputprefix;  // outputs are this prefix and their suffixes
  std::string modulename;    // the unit name
  std::string inputfile{};   // what is read: the source or the preprocessor's output
  Parsetree::structure structure{};  // an implementation's syntax tree
  Parsetree::signature signature{};  // an interface's syntax tree
  Types::signature typed_signature{};  // an interface's signature once typed
  // An implementation once typed: its structure and its coercion to the
  // interface; then its code in the intermediate language and, in the
  // stored form, the size of its global block.
  Typedtree::structure typed_structure{};
  const Typedtree::module_coercion* coercion = nullptr;
  const Lambda::lambda* lambda = nullptr;
  int global_size = 0;
};

// The option that prints a pass's result, and how it prints it.
struct dump {
  const bool* flag = nullptr;  // the settings cell of the option; none when null
  void (*print)(Format::formatter& ppf, const unit& u) = nullptr;
};

struct pass {
  const char* name;
  void (*run)(unit& u);
  dump dumps = {};
  void (*check)(const unit& u) = nullptr;  // none when null
};

// Runs the passes of the table in order on u.
void run(std::span<const pass> passes, unit& u);

// What the compiler is doing, for the report of an exception that escapes
// it (running out of memory): "compiling" a source file with one of its
// passes, or a step over the whole command's files (as "linking" and the
// output file, without a pass). Null when nothing is under way. A run ended
// by an exception leaves it set, since the process then ends.
struct position {
  const char* action;
  std::string file;
  const char* pass;  // null for a step without passes
};
const position* current();
// Sets what is being done for a step without passes, until the process
// ends or a run of passes starts.
void enter_step(const char* action, std::string file);

}  // namespace Pipeline
