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
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <pthread.h>

#include "parsing/item_stream.h"
#include "parsing/location.h"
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

// An interface whose text is parsed on a thread of its own while the
// caller types the items the parser has finished. What the two print comes
// out as when the whole text is parsed first: the parser's warnings, then
// the typing's messages; and a failure of the parser (a syntax error
// anywhere in the text, a lexical or a read error) is the one reported,
// whatever the typing did.
class interface_stream {
 public:
  // The stream of inputfile, its parser started; null when the file holds
  // a marshalled tree (it starts with magic), is too small for a second thread to pay, or no
  // thread can start: the file is then read as usual.
  static std::unique_ptr<interface_stream> start(const std::string& inputfile, const std::string& magic);
  ~interface_stream();
  interface_stream(const interface_stream&) = delete;
  interface_stream& operator=(const interface_stream&) = delete;

  // Runs TYPE over the stream of items, then waits for the parser to stop
  // and prints what both printed, in the order above. Throws the parser's
  // failure if any, else TYPE's.
  void type_items(const std::function<void(Parsetree::item_stream&)>& type);

 private:
  struct reader;
  explicit interface_stream(std::unique_ptr<reader> r);
  static void* parse(void* self);
  void join();

  std::unique_ptr<reader> reader_;
  Parsetree::item_stream items_;
  std::vector<Location::held_warning> warnings_;  // the parser's
  std::exception_ptr failure_;                    // the parser's
  pthread_t thread_{};
  bool running_ = false;
};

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
