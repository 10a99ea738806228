// Fuzz target of the lexer generator's front half: arbitrary bytes as a
// lexer definition through the reader and, when it parses, the automaton
// construction and the table compaction. The errors a definition can cause
// are the reader's and the construction's own exceptions; anything else (a
// crash, a hang, a sanitizer report, another exception) is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lexgen/compact.h"
#include "lexgen/lexgen.h"
#include "lexgen/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  Lexer::lexbuf lb = Lexer::from_string(text, "fuzz.mll");
  lb.quiet_warnings = true;
  Lexer::position last;
  try {
    Syntax::lexer_definition def = Parser::lexer_definition(lb, last);
    auto [entries, states] = Lexgen::make_dfa(def.entrypoints);
    if (states.size() < 2000) Compact::compact_tables(states);
  } catch (const Parser::Parse_error&) {
  } catch (const Parser::Unbound_name&) {
  } catch (const Cset::Bad&) {
  } catch (const Lexer::Lexical_error&) {
  } catch (const Lexer::Failure&) {
  } catch (const Lexgen::Memory_overflow&) {
  }
  return 0;
}
