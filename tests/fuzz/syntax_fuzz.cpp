// Fuzz target of the syntax phases: arbitrary bytes through the lexer alone,
// the parser's four entry points, and the reader of marshalled trees. The
// first byte chooses the phase. Errors of the input are the phases' own
// exceptions; anything else (a crash, a sanitizer report, another
// exception) is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "parsing/ast_reader.h"
#include "parsing/lexer.h"
#include "parsing/parse.h"
#include "parsing/syntaxerr.h"
#include "utils/lexing.h"
#include "utils/marshal.h"
#include "utils/warnings.h"

namespace {

void lex_all(Lexing::lexbuf& lb) {
  Token::t tok;
  for (int n = 0; n < 1000000; ++n) {
    Lexer::token(lb, tok);
    if (tok.k == Token::kind::EOF_) return;
  }
}

void run(uint8_t mode, const std::string& text) {
  Lexer::reset();
  Lexing::lexbuf lb = Lexing::from_string(text);
  switch (mode % 6) {
    case 0: lex_all(lb); return;
    case 1: Parse::implementation(lb); return;
    case 2: Parse::interface(lb); return;
    case 3: Parse::toplevel_phrase(lb); return;
    case 4: Parse::use_file(lb); return;
    default: {
      Marshal::heap h;
      h.track_sharing();  // as the reader of a preprocessor's tree reads it
      size_t pos = 0;
      Marshal::value v = Marshal::from_bytes(h, text.data(), text.size(), &pos);
      if (mode & 0x80)
        Ast_reader::signature_of_value(v, h);
      else
        Ast_reader::structure_of_value(v, h);
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = [] {
    Warnings::parse_options(false, "a");  // nothing printed
    return true;
  }();
  (void)init;
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    run(data[0], text);
  } catch (const Lexer::Error&) {
  } catch (const Syntaxerr::Error&) {
  } catch (const Syntaxerr::Escape_error&) {
  } catch (const Parsing::Parse_error&) {
  } catch (const Parse::End_of_file&) {
  } catch (const Marshal::Error&) {
  } catch (const Ast_reader::Failure&) {
  }
  Parsetree::arena().clear();
  return 0;
}
