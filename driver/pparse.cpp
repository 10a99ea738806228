#include "driver/pparse.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "parsing/location.h"
#include "utils/ccomp.h"
#include "utils/clflags.h"
#include "utils/filename.h"
#include "utils/format.h"
#include "utils/misc.h"

namespace Pparse {

std::string preprocess(const std::string& sourcefile) {
  if (!Clflags::preprocessor) return sourcefile;
  std::string tmpfile = Filename::temp_file("dovopp", "");
  // The output is a temporary file: whatever happens, it goes at exit.
  Misc::at_exit([tmpfile] { Misc::remove_file(tmpfile); });
  // Both file names are quoted, so that no character of theirs can change
  // what the command line does.
  std::string line = *Clflags::preprocessor + " " + Filename::quote(sourcefile) + " > " + Filename::quote(tmpfile);
  int rc = Ccomp::command(line);
  if (rc != 0) {
    Misc::remove_file(tmpfile);
    throw Error();
  }
  return tmpfile;
}

void remove_preprocessed(const std::string& inputfile) {
  if (Clflags::preprocessor) Misc::remove_file(inputfile);
}

void remove_preprocessed_if_ast(const std::string& inputfile) {
  if (Clflags::preprocessor && inputfile != Location::input_name) Misc::remove_file(inputfile);
}

void set_input_name(const std::string& name) { Location::input_name = name; }

void no_ast_reader() { Misc::fatal_error("Pparse.file: no reader for marshalled syntax trees"); }

namespace {

constexpr std::size_t source_buffer_size = std::size_t(1) << 16;

// Whether the file starts with the magic number; a tree of the same kind
// with another version is fatal. A short file is text.
bool holds_tree(std::FILE* ic, const std::string& magic) {
  std::string buf(magic.size(), '\0');
  if (std::fread(buf.data(), 1, buf.size(), ic) != buf.size()) return false;
  if (buf == magic) return true;
  if (buf.compare(0, 9, magic, 0, 9) == 0) Misc::fatal_error("Virla and preprocessor have incompatible versions");
  return false;
}

[[noreturn]] void io_error(int err, const std::string& name) {
  throw std::system_error(err, std::generic_category(), name);
}

// Opens a source for reading. A directory opens, but every read of it fails
// (and a read that fails must not pass for the end of the text), so it is
// refused here with the error its reads would give. BUFFER, of
// source_buffer_size bytes, lets the source be read in few calls; it must
// outlive the channel.
std::FILE* open_source(const std::string& inputfile, char* buffer) {
  std::FILE* ic = std::fopen(Filename::to_native(inputfile).c_str(), "rb");
  if (ic == nullptr) io_error(errno, inputfile);
  std::setvbuf(ic, buffer, _IOFBF, source_buffer_size);
  struct stat st;
  if (fstat(fileno(ic), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(ic);
    io_error(EISDIR, inputfile);
  }
  return ic;
}

// A lexer buffer over the channel whose failed reads raise the I/O error
// instead of ending the text.
Lexing::lexbuf source_lexbuf(std::FILE* ic, const std::string& inputfile) {
  return Lexing::from_function([ic, inputfile](char* buf, int n) {
    size_t r = std::fread(buf, 1, (size_t)n, ic);
    if (r == 0 && std::ferror(ic)) io_error(errno, inputfile);
    return (int)r;
  });
}

}  // namespace

void read_file(Format::formatter& ppf, const std::string& inputfile, const std::string& magic,
               const std::function<void(std::FILE*)>& read_ast,
               const std::function<void(Lexing::lexbuf&)>& parse_text) {
  std::unique_ptr<char[]> buffer(new char[source_buffer_size]);
  std::FILE* ic = open_source(inputfile, buffer.get());
  Misc::try_finally(
      [&] {
        if (holds_tree(ic, magic)) {
          if (Clflags::fast)
            Format::fprintf(ppf, "@[Warning: %s@]@.", "option -unsafe used with a preprocessor returning a syntax tree");
          read_ast(ic);
          return;
        }
        std::rewind(ic);
        Location::input_name = inputfile;
        Lexing::lexbuf lexbuf = source_lexbuf(ic, inputfile);
        Location::init(lexbuf, inputfile);
        parse_text(lexbuf);
      },
      [&] { std::fclose(ic); });
}

}  // namespace Pparse
