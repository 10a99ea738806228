// Fuzz target of expression typing: arbitrary bytes parsed as an
// implementation, and the let-bindings, expression items, classes and class
// types of what parses typed in order in the initial environment. Errors of the input (syntax
// errors, the typers' errors) are expected; a crash, a sanitizer report, a
// failed internal check or any other exception is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "parsing/lexer.h"
#include "parsing/parse.h"
#include "parsing/syntaxerr.h"
#include "typing/env/env.h"
#include "typing/types/init.h"
#include "typing/classes/typeclass.h"
#include "typing/core/typecore.h"
#include "typing/core/typedecl.h"
#include "typing/modules/typemod.h"
#include "typing/core/typetexp.h"
#include "utils/lexing.h"
#include "utils/warnings.h"

namespace {

void type_structure(const Parsetree::structure& str) {
  Env::env env = Env::initial_env;
  for (const Parsetree::structure_item* item : str) {
    Ctype::init_definition_level(Ident::stamp_counter() + 1);
    const auto* d = item->pstr_desc;
    if (d->tag == Parsetree::structure_item_desc::Tag::Pstr_eval) {
      Typecore::type_toplevel_expression(env, nullptr, Parsetree::as<Parsetree::Pstr_eval>(d).exp);
      continue;
    }
    if (d->tag == Parsetree::structure_item_desc::Tag::Pstr_class) {
      env = Typeclass::type_class_definitions(env, Parsetree::as<Parsetree::Pstr_class>(d).decls).second;
      continue;
    }
    if (d->tag == Parsetree::structure_item_desc::Tag::Pstr_class_type) {
      env = Typeclass::type_class_type_declarations(env, Parsetree::as<Parsetree::Pstr_class_type>(d).decls).second;
      continue;
    }
    if (d->tag != Parsetree::structure_item_desc::Tag::Pstr_value) continue;
    const auto& v = Parsetree::as<Parsetree::Pstr_value>(d);
    env = Typecore::type_let_bindings(env, nullptr, v.rec, v.bindings).second;
  }
  Typecore::run_delayed_checks();
}

}  // namespace

// Type graphs live in the compilation arena and are never freed.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = [] {
    Typing::init_modules();
    Warnings::parse_options(false, "a");  // nothing printed
    return true;
  }();
  (void)init;
  if (size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  Lexer::reset();
  Typecore::cells = {};
  Typeclass::cells.delayed_method_types.clear();
  try {
    Lexing::lexbuf lb = Lexing::from_string(text);
    type_structure(Parse::implementation(lb));
  } catch (const Lexer::Error&) {
  } catch (const Syntaxerr::Error&) {
  } catch (const Syntaxerr::Escape_error&) {
  } catch (const Parsing::Parse_error&) {
  } catch (const Parse::End_of_file&) {
  } catch (const Typecore::Error&) {
  } catch (const Typetexp::Error&) {  // annotations and let module reach these typers
  } catch (const Typedecl::Error&) {
  } catch (const Typeclass::Error&) {
  } catch (const Typemod::Error&) {
  } catch (const Ctype::Tags&) {
  } catch (const Env::Error&) {
  }
  Ctype::saved_levels.clear();
  Parsetree::arena().clear();
  return 0;
}
