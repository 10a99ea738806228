#include "driver/pparse.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "parsing/location.h"
#include "parsing/parse.h"
#include "parsing/sharing.h"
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

// ---------------------------------------------------------------------------
// Parsing beside typing.

namespace {

// The size of text from which an interface is parsed on a thread of its
// own: about two thousand lines, whose parse takes some milliseconds, against
// some tens of microseconds to start and join the thread.
constexpr off_t streamed_size = off_t(64) << 10;

// A little less than the text of the shortest common items ("val x : t",
// "type t = A | B"), so that the guess at the count of items is seldom
// short of it.
constexpr off_t bytes_per_item = 48;

// The parser's stack: it recurses only in the lexer's nested comments and
// the actions' short walks, but a text may nest deeply.
constexpr size_t parser_stack_size = size_t(64) << 20;

struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

// What the parser's thread reads: the source, its buffer, and the lexer
// buffer over them.
struct interface_stream::reader {
  reader(std::unique_ptr<char[]> buf, std::unique_ptr<std::FILE, file_closer> file, const std::string& name)
      : buffer(std::move(buf)), ic(std::move(file)), lexbuf(source_lexbuf(ic.get(), name)) {}
  std::unique_ptr<char[]> buffer;
  std::unique_ptr<std::FILE, file_closer> ic;  // closed before its buffer is freed
  Lexing::lexbuf lexbuf;
};

interface_stream::interface_stream(std::unique_ptr<reader> r) : reader_(std::move(r)) {}

interface_stream::~interface_stream() { join(); }

std::unique_ptr<interface_stream> interface_stream::start(const std::string& inputfile, const std::string& magic) {
  struct stat st;
  if (stat(Filename::to_native(inputfile).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < streamed_size)
    return nullptr;
  std::unique_ptr<char[]> buffer(new char[source_buffer_size]);
  std::unique_ptr<std::FILE, file_closer> ic(open_source(inputfile, buffer.get()));
  if (holds_tree(ic.get(), magic)) return nullptr;
  std::rewind(ic.get());
  Location::input_name = inputfile;
  auto r = std::make_unique<reader>(std::move(buffer), std::move(ic), inputfile);
  Location::init(r->lexbuf, inputfile);
  std::unique_ptr<interface_stream> s(new interface_stream(std::move(r)));
  s->items_.expected = static_cast<std::size_t>(st.st_size / bytes_per_item);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, parser_stack_size);
  Parsetree::begin_sharing();
  const int rc = pthread_create(&s->thread_, &attr, parse, s.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    Parsetree::end_sharing();
    return nullptr;
  }
  s->running_ = true;
  return s;
}

// The parser's thread: every item to the stream, the warnings held back
// for the compiler's thread to print, and the stream closed however the
// parse ends.
void* interface_stream::parse(void* self) {
  auto* s = static_cast<interface_stream*>(self);
  Location::hold_warnings(&s->warnings_);
  try {
    Parse::interface(s->reader_->lexbuf, s->items_);
  } catch (...) {
    s->failure_ = std::current_exception();
  }
  s->items_.close();
  return nullptr;
}

void interface_stream::join() {
  if (!running_) return;
  pthread_join(thread_, nullptr);
  running_ = false;
  Parsetree::end_sharing();
}

void interface_stream::type_items(const std::function<void(Parsetree::item_stream&)>& type) {
  // The typing's messages wait for the parser's warnings, which come first.
  Format::formatter& err = Format::err_formatter();
  std::string held;
  std::exception_ptr typing_failure;
  err.divert_output(&held);
  try {
    type(items_);
  } catch (...) {
    typing_failure = std::current_exception();
  }
  // Typing that stops early leaves the parser to read on: a syntax error
  // further on is the error of the unit.
  join();
  err.restore_output();
  for (const Location::held_warning& w : warnings_) Location::prerr_warning(w.loc, w.w);
  if (failure_) std::rethrow_exception(failure_);
  err.output_raw(held);
  if (typing_failure) std::rethrow_exception(typing_failure);
}

}  // namespace Pparse
