// Fuzz target of the lexer generator's front half: arbitrary bytes as a
// lexer definition through the reader and, when it parses, the automaton
// construction and the table compaction. The errors a definition can cause
// are the reader's and the construction's own exceptions; anything else (a
// crash, a hang, a sanitizer report, another exception) is a finding.
//
// A definition of a few hundred bytes can ask for an automaton of 2^40
// states (nested repetitions, names used several times). The tool itself
// ends such a run with Out_of_memory; here every run gets an allocation
// budget, so that the run ends the same way long before the sanitizer's
// 32-bit allocator runs out of address space.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "lexgen/compact.h"
#include "lexgen/lexgen.h"
#include "lexgen/parser.h"

namespace {

constexpr size_t allocation_budget = size_t(256) << 20;
size_t allocated_this_run = 0;
bool budget_on = false;

void* allocate(size_t n) noexcept {
  if (budget_on) {
    allocated_this_run += n;
    if (allocated_this_run > allocation_budget) return nullptr;
  }
  return std::malloc(n ? n : 1);
}

}  // namespace

// Every unaligned form of the global allocation functions goes through the
// budget, so that each pair of new and delete is ours.
void* operator new(size_t n) {
  if (void* p = allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  allocated_this_run = 0;
  budget_on = true;
  struct budget_off {
    ~budget_off() { budget_on = false; }
  } at_end;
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
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
