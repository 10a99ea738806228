// Reading a source file for the pipeline, through the "-pp" preprocessor
// when one is given.
//
// The preprocessor writes into a fresh temporary file (created exclusively,
// mode 0600, under an unpredictable name, and removed at exit at the latest).
// That file holds either source text, which is lexed and parsed, or a
// marshalled syntax tree after its magic number.
#pragma once

#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "utils/lexing.h"

namespace Format {
class formatter;
}

namespace Pparse {

// The preprocessor command failed.
struct Error : std::exception {
  const char* what() const noexcept override { return "Pparse.Error"; }
};

// The file to read for sourcefile: sourcefile itself, or the preprocessor's
// output. Throws Error when the preprocessor fails.
std::string preprocess(const std::string& sourcefile);
// Deletes the preprocessor's output.
void remove_preprocessed(const std::string& inputfile);
// Deletes it unless it holds text the messages refer to (its name is the
// input name).
void remove_preprocessed_if_ast(const std::string& inputfile);

// Opens inputfile and reads it: read_ast when it starts with magic (it reads
// the source name and the tree that follow), parse_text otherwise (on a lexer
// buffer that starts at the beginning of the file). A tree of another
// format version of the same kind is a fatal error. The file is closed
// whatever happens.
void read_file(Format::formatter& ppf, const std::string& inputfile, const std::string& magic,
               const std::function<void(std::FILE*)>& read_ast,
               const std::function<void(Lexing::lexbuf&)>& parse_text);

// read_file for one kind of tree. read_ast returns (source name, tree); when
// it is empty, a marshalled tree cannot be read.
template <class Tree>
Tree file(Format::formatter& ppf, const std::string& inputfile, const std::function<Tree(Lexing::lexbuf&)>& parse,
          const std::string& magic, const std::function<std::pair<std::string, Tree>(std::FILE*)>& read_ast = {});

// Sets the input name from a marshalled tree's source name.
void set_input_name(const std::string& name);
// Ends the run when a marshalled tree is met and no reader is given.
[[noreturn]] void no_ast_reader();

template <class Tree>
Tree file(Format::formatter& ppf, const std::string& inputfile, const std::function<Tree(Lexing::lexbuf&)>& parse,
          const std::string& magic, const std::function<std::pair<std::string, Tree>(std::FILE*)>& read_ast) {
  Tree tree{};
  read_file(
      ppf, inputfile, magic,
      [&](std::FILE* ic) {
        if (!read_ast) no_ast_reader();
        auto [name, t] = read_ast(ic);
        set_input_name(name);
        tree = std::move(t);
      },
      [&](Lexing::lexbuf& lb) { tree = parse(lb); });
  return tree;
}

}  // namespace Pparse
