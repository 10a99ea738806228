// virlalex, the lexer generator: reads one lexer definition and writes one
// Virla source file, with the automaton as tables for the library's lexing
// engines or, with "-ml", as code.
//
// The pipeline (reader, automaton construction, back end) builds the whole
// output text in memory. The output goes to a temporary file beside the
// target, created before the pipeline runs, and is renamed onto the target
// only once it is complete: on every error path the temporary file is
// removed and no output is left. The pipeline runs on a large stack of its
// own, as the reader and the construction recurse over the expressions.
#include "common/sanitizer.h"
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>

#include "lexgen/common.h"
#include "lexgen/compact.h"
#include "lexgen/lexer.h"
#include "lexgen/lexgen.h"
#include "lexgen/output.h"
#include "lexgen/outputbis.h"
#include "lexgen/parser.h"
#include "utils/arg.h"
#include "utils/config.h"
#include "utils/filename.h"
#include "utils/printf.h"

namespace Main {

bool ml_automata = false;
std::optional<std::string> source_name;
std::optional<std::string> output_name;

const char* const usage = "usage: virlaex [options] sourcefile";

[[noreturn]] void print_version_and_exit() {
  Printf::printf("The Virla lexer generator, version %s\n", Config::version);
  std::fflush(stdout);
  std::exit(0);
}

// The runtime's report of an exception that no handler catches.
[[noreturn]] void uncaught(const std::string& name) {
  std::fflush(stdout);
  Printf::eprintf("Fatal error: exception %s\n", name);
  std::fflush(stderr);
  std::exit(2);
}

[[noreturn]] void sys_error(const std::string& name, int err) {
  uncaught(Printf::sprintf("Sys_error(%S)", name + ": " + std::strerror(err)));
}

std::string output_file_name(const std::string& src) {
  if (output_name) return *output_name;
  if (Filename::check_suffix(src, ".mll")) return src.substr(0, src.size() - 4) + ".ml";
  return src + ".ml";
}

std::string read_source(const std::string& name) {
  std::ifstream in(Filename::to_native(name), std::ios::binary);
  if (!in) sys_error(name, errno);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The temporary output beside the target, readable and writable as a file
// the library opens for output would be.
struct temp_output {
  std::string path;
  int fd = -1;
};

// The temporary output's name, for the stack-overflow report to remove it.
char temp_path[4096];

temp_output create_temp_output(const std::string& target) {
  temp_output t;
  std::string tmpl = Filename::to_native(target) + ".XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  t.fd = mkstemp(buf.data());
  if (t.fd < 0) sys_error(target, errno);
  t.path = buf.data();
  if (t.path.size() < sizeof temp_path) std::memcpy(temp_path, t.path.c_str(), t.path.size() + 1);
  mode_t mask = umask(0);
  umask(mask);
  fchmod(t.fd, 0666 & ~mask);
  return t;
}

void discard(temp_output& t) {
  if (t.fd >= 0) close(t.fd);
  t.fd = -1;
  unlink(t.path.c_str());
  temp_path[0] = '\0';
}

void commit(temp_output& t, const std::string& target, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(t.fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : ENOSPC;
      discard(t);
      sys_error(target, err);
    }
    done += (size_t)n;
  }
  if (close(t.fd) != 0) {
    int err = errno;
    t.fd = -1;
    discard(t);
    sys_error(target, err);
  }
  t.fd = -1;
  if (std::rename(t.path.c_str(), Filename::to_native(target).c_str()) != 0) {
    int err = errno;
    discard(t);
    sys_error(target, err);
  }
  temp_path[0] = '\0';
}

// What the pipeline builds lives until the process exits: it is left to
// the exit rather than freed piece by piece.
struct pipeline {
  Lexer::lexbuf lb;
  Syntax::lexer_definition def;
  std::vector<Lexgen::automata_entry> entries;
  std::vector<Lexgen::automata> states;
  Compact::lex_tables tables;
};

pipeline* live_pipeline = nullptr;  // reachable until the exit

void generate(const std::string& src_name, const std::string& text, Common::line_tracker& tr,
              Lexer::position& last_token) {
  live_pipeline = new pipeline;
  pipeline& p = *live_pipeline;
  p.lb = Lexer::from_string(text, src_name);
  p.def = Parser::lexer_definition(p.lb, last_token);
  // The tables hold a bounded number of states, so their back end stops the
  // construction as soon as it passes that bound; code has no such bound.
  std::tie(p.entries, p.states) = Lexgen::make_dfa(p.def.entrypoints, ml_automata ? 0 : Output::max_table_entries);
  Common::source src{src_name, &p.lb.text};
  if (ml_automata) {
    Outputbis::output_lexdef(src, tr, p.def.header, p.entries, p.states, p.def.trailer);
    return;
  }
  p.tables = Compact::compact_tables(p.states);
  Output::output_lexdef(src, tr, p.def.header, p.tables, p.entries, p.def.trailer);
}

int run() {
  const std::string& src_name = *source_name;
  std::string target = output_file_name(src_name);
  std::string text = read_source(src_name);
  temp_output tmp = create_temp_output(target);
  Common::line_tracker tr;
  tr.file = target;
  Lexer::position last;
  last.fname = src_name;
  auto report = [&](const std::string& msg, int code) {
    discard(tmp);
    std::fflush(stdout);
    Printf::eprintf("%s", msg);
    std::fflush(stderr);
    return code;
  };
  try {
    generate(src_name, text, tr, last);
  } catch (const Cset::Bad&) {
    return report(Printf::sprintf("File \"%s\", line %d, character %d: character set expected.\n", last.fname,
                                  last.lnum, last.cnum - last.bol),
                  3);
  } catch (const Parser::Parse_error&) {
    return report(Printf::sprintf("File \"%s\", line %d, character %d: syntax error.\n", last.fname, last.lnum,
                                  last.cnum - last.bol),
                  3);
  } catch (const Lexer::Lexical_error& e) {
    return report(Printf::sprintf("File \"%s\", line %d, character %d: %s.\n", e.file, e.line, e.col, e.msg), 3);
  } catch (const Lexgen::Memory_overflow&) {
    return report(Printf::sprintf("File \"%s\":\n Position memory overflow, too many bindings\n", src_name), 3);
  } catch (const Output::Table_overflow&) {
    return report(Printf::sprintf("File \"%s\":\ntransition table overflow, automaton is too big\n", src_name), 3);
  } catch (const Lexgen::Too_many_states&) {
    return report(Printf::sprintf("File \"%s\":\ntransition table overflow, automaton is too big\n", src_name), 3);
  } catch (const Parser::Unbound_name& e) {
    return report(e.msg, 2);
  } catch (const Lexer::Failure& e) {
    return report(Printf::sprintf("Fatal error: exception Failure(%S)\n", e.msg), 2);
  } catch (const std::bad_alloc&) {
    return report("Fatal error: exception Out_of_memory\n", 2);
  } catch (const std::exception& e) {
    return report(Printf::sprintf("Fatal error: exception %s\n", e.what()), 2);
  }
  commit(tmp, target, tr.text);
  return 0;
}

// The pipeline runs on a stack of its own, large enough for the recursion
// over expressions: on the process's thread by a context switch, or, in
// builds with the address sanitizer (which does not follow such switches),
// on a thread. Should even that stack run out, the fault on its guard area
// is reported as the runtime reports a stack overflow.
constexpr size_t pipeline_stack = (size_t)512 << 20;
int pipeline_result = 2;

#if defined(VIRLA_ADDRESS_SANITIZER)
void* run_thread(void*) {
  pipeline_result = run();
  return nullptr;
}

int run_on_big_stack() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, pipeline_stack);
  pthread_t th;
  if (pthread_create(&th, &attr, run_thread, nullptr) != 0)
    pipeline_result = run();
  else
    pthread_join(th, nullptr);
  pthread_attr_destroy(&attr);
  return pipeline_result;
}
#else
ucontext_t main_context, pipeline_context;
constexpr size_t guard_size = (size_t)1 << 20;
constexpr size_t signal_stack_size = (size_t)64 << 10;
uintptr_t guard_low = 0, guard_high = 0;
struct sigaction previous_segv;

// A fault on the guard area below the pipeline's stack is reported as the
// runtime reports a stack overflow; the temporary output goes first.
void on_segv(int sig, siginfo_t* info, void*) {
  uintptr_t addr = (uintptr_t)info->si_addr;
  if (addr >= guard_low && addr < guard_high) {
    if (temp_path[0] != '\0') unlink(temp_path);
    static const char msg[] = "Fatal error: exception Stack_overflow\n";
    ssize_t n = write(2, msg, sizeof msg - 1);
    (void)n;
    _exit(2);
  }
  sigaction(sig, &previous_segv, nullptr);
}

void run_in_context() { pipeline_result = run(); }

int run_on_big_stack() {
  char* p = (char*)mmap(nullptr, pipeline_stack + guard_size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED || getcontext(&pipeline_context) != 0) return run();
  mprotect(p, guard_size, PROT_NONE);
  guard_low = (uintptr_t)p;
  guard_high = guard_low + guard_size;
  static char alt[signal_stack_size];
  stack_t ss{};
  ss.ss_sp = alt;
  ss.ss_size = sizeof alt;
  sigaltstack(&ss, nullptr);
  struct sigaction sa{};
  sa.sa_sigaction = on_segv;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGSEGV, &sa, &previous_segv);
  pipeline_context.uc_stack.ss_sp = p + guard_size;
  pipeline_context.uc_stack.ss_size = pipeline_stack;
  pipeline_context.uc_link = &main_context;
  makecontext(&pipeline_context, run_in_context, 0);
  if (swapcontext(&main_context, &pipeline_context) != 0) return run();
  return pipeline_result;
}
#endif

int main(int argc, char** argv) {
  Arg::options opts = {
      {"-ml", Arg::Set(ml_automata), " Output code that does not use the Lexing module built-in automata interpreter"},
      {"-o", Arg::String([](const std::string& s) { output_name = s; }), " <file>  Set output file name to <file>"},
      {"-q", Arg::Set(Common::quiet_mode), " Do not display informational messages"},
      {"-v", Arg::Unit([] { print_version_and_exit(); }), " Print version and exit"},
      {"-version", Arg::Unit([] { print_version_and_exit(); }), " Print version and exit"},
  };
  Arg::parse(argc, argv, opts, [](const std::string& s) { source_name = s; }, usage);
  if (!source_name) {
    Arg::usage(opts, usage);
    std::exit(2);
  }
  int result = run_on_big_stack();
  std::fflush(stdout);
  return result;
}

}  // namespace Main

int main(int argc, char** argv) { return Main::main(argc, argv); }
