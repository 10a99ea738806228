// Command-line parsing: the walk over the arguments, the error texts and the
// usage text.
#include "utils/arg.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace Arg {

// Walks an argument vector, matches each word that starts with a dash against a table of options
// and hands the other words to a callback. Each option carries a spec, built by one of the small
// constructor functions, whose kind decides what the parser runs and how many following words it
// consumes. Errors travel as an internal exception to parse_argv, which turns them into Bad or
// Help with the usage text attached; parse prints that text and calls the exit hook. The position
// is shared state that is not reset here, so a second walk through it starts where the first one
// stopped.
int current = 0;
// Called by parse with 2 after an error and 0 after a help request. A replacement that returns
// makes parse return normally, with the remaining arguments left unread.
std::function<void(int)> exit_function = [](int code) { std::exit(code); };

namespace {

// Filled by set_argv and read by the parse overload without argc; until then it is empty and that
// overload finds nothing to do.
std::vector<std::string> process_args;

// Sets the kind only; the caller must fill the field that perform reads for that kind.
spec make(spec_kind k) {
  spec s;
  s.kind = k;
  return s;
}

// The error a spec action reports (option, argument, expected text).
enum class error_kind { Unknown, Wrong, Missing, Message };
// Which texts are filled depends on the kind: Message uses only message, Wrong uses option,
// argument and expected, and the other two use only option.
struct error {
  error_kind kind;
  std::string option, argument, expected, message;
};
// Carries an error out of nested perform calls to parse_argv, which catches it, so it does not
// reach users of the parser.
struct Stop {
  error e;
};

std::string symbol_list_text(const char* prefix, const char* sep, const char* suffix,
                             const std::vector<std::string>& l) {
  if (l.empty()) return "<none>";
  std::string out = prefix;
  out += l[0];
  for (size_t i = 1; i < l.size(); i++) {
    out += sep;
    out += l[i];
  }
  out += suffix;
  return out;
}

bool has_key(const options& opts, const char* key) {
  for (const option& o : opts)
    if (o.key == key) return true;
  return false;
}

// Reports itself as the unknown option -help, which report_error recognizes as a help request. It
// runs only if the table already contains the help entries, as one returned by align does;
// otherwise the failed lookup of -help or --help ends in the same place.
void help_action() { throw Stop{error{error_kind::Unknown, "-help", "", "", ""}}; }

// The two spellings are checked separately, so a caller's own -help entry is kept and only the
// absent one is appended.
options add_help_options(const options& opts) {
  options all = opts;
  if (!has_key(opts, "-help")) all.push_back(option{"-help", Unit(help_action), " Display this list of options"});
  if (!has_key(opts, "--help")) all.push_back(option{"--help", Unit(help_action), " Display this list of options"});
  return all;
}

size_t doc_split_column(const std::string& s) {
  size_t i = s.find(' ');
  if (i == std::string::npos) return s.size();
  while (i < s.size() && s[i] == ' ') i++;
  return i;
}

// The argument a of option s converted by of_string; a failed conversion
// (Failure) is a wrong argument, expected naming what was wanted.
template <class F>
auto convert(const std::string& s, const std::string& a, const char* expected, F of_string) {
  // Only the conversion runs inside this try. The option's action runs later, so a runtime_error
  // it throws is not mistaken for a wrong argument.
  try {
    return of_string(a);
  } catch (const std::runtime_error&) {
    throw Stop{error{error_kind::Wrong, s, a, expected, ""}};
  }
}

// Holds references to the caller's counter, arguments and options, so all three must outlive it.
// While a spec runs, the counter stands on the option or on the last word already consumed; the
// loop in parse_argv then steps past it.
class parser {
 public:
  parser(int& counter, const std::vector<std::string>& argv, const options& opts)
      : c_(counter), argv_(argv), opts_(opts), l_((int)argv.size()) {}

  // Performs a spec for option s; the next argument is argv[c + 1].
  void perform(const std::string& s, const spec& sp) {
    switch (sp.kind) {
      case spec_kind::Unit:
        sp.unit_fn();
        return;
      case spec_kind::Bool: {
        // The conversion's failure counts as a wrong argument, also when the
        // action itself raises it.
        const std::string& a = next(s);
        try {
          sp.bool_fn(bool_of_string(a));
        } catch (const std::invalid_argument& e) {
          if (std::strcmp(e.what(), "bool_of_string") != 0) throw;
          throw Stop{error{error_kind::Wrong, s, a, "a boolean", ""}};
        }
        // The counter moves only after the action succeeds. For prog -v true it goes from 1 to 2
        // here, and the main loop takes it to 3.
        c_++;
        return;
      }
      case spec_kind::Set:
        *sp.bool_ref = true;
        return;
      case spec_kind::Clear:
        *sp.bool_ref = false;
        return;
      case spec_kind::String:
        sp.string_fn(next(s));
        c_++;
        return;
      case spec_kind::Set_string:
        *sp.string_ref = next(s);
        c_++;
        return;
      case spec_kind::Int:
      case spec_kind::Set_int: {
        // The conversion finishes before anything is stored, so a malformed number leaves the
        // target variable unchanged.
        int n = convert(s, next(s), "an integer", [](const std::string& a) { return int_of_string(a); });
        if (sp.kind == spec_kind::Int) sp.int_fn(n);
        else *sp.int_ref = n;
        c_++;
        return;
      }
      case spec_kind::Float:
      case spec_kind::Set_float: {
        double d = convert(s, next(s), "a float", [](const std::string& a) { return float_of_string(a); });
        if (sp.kind == spec_kind::Float) sp.float_fn(d);
        else *sp.float_ref = d;
        c_++;
        return;
      }
      case spec_kind::Tuple:
        // Each part consumes its own words through the shared counter, so two String parts take
        // two successive arguments. If a later part fails, the effects of the earlier ones remain.
        for (const spec& each : sp.tuple) perform(s, each);
        return;
      case spec_kind::Symbol: {
        const std::string& a = next(s);
        // The match is exact, and the action runs only for a listed word; otherwise the error
        // names all the choices.
        for (const std::string& sym : sp.symbols) {
          if (sym != a) continue;
          sp.string_fn(a);
          c_++;
          return;
        }
        throw Stop{error{error_kind::Wrong, s, a, "one of: " + symbol_list_text("", " ", "", sp.symbols), ""}};
      }
      case spec_kind::Rest:
        // Hands over the remaining words, even those starting with a dash. With five words and the
        // counter at 2, words 3 and 4 are passed and the counter ends at 4, which also ends the
        // main loop.
        while (c_ < l_ - 1) {
          sp.string_fn(argv_[c_ + 1]);
          c_++;
        }
        return;
    }
  }

  // The first entry with exactly this key wins over later duplicates. The pointer leads into the
  // caller's table, so an action must not change that table while its spec runs.
  const spec* lookup(const std::string& s) const {
    for (const option& o : opts_)
      if (o.key == s) return &o.spec;
    return nullptr;
  }

 private:
  // Looks at the following word without consuming it; each case advances the counter itself once
  // its action is done.
  const std::string& next(const std::string& s) {
    if (c_ + 1 >= l_) throw Stop{error{error_kind::Missing, s, "", "", ""}};
    return argv_[c_ + 1];
  }

  int& c_;
  const std::vector<std::string>& argv_;
  const options& opts_;
  int l_;
};

void usage_to_buffer(std::string& b, const options& opts, const std::string& usage_msg) {
  b += usage_msg;
  b += '\n';
  for (const option& o : add_help_options(opts)) {
    b += "  ";
    b += o.key;
    b += ' ';
    // The choices are followed directly by the description, with no space added between them.
    if (o.spec.kind == spec_kind::Symbol) b += symbol_list_text("{", "|", "}", o.spec.symbols);
    b += o.doc;
    b += '\n';
  }
}

[[noreturn]] void report_error(int initpos, const std::vector<std::string>& argv, const options& opts,
                               const std::string& usage_msg, const error& e) {
  // The program name is the word the counter stood on before parsing began; the fallback covers a
  // start position past the end, such as an empty vector.
  std::string progname = initpos < (int)argv.size() ? argv[initpos] : "(?)";
  std::string b;
  b.reserve(200);
  // A help request takes the same route as an unknown option but omits the error line and ends in
  // Help instead of Bad.
  bool help = e.kind == error_kind::Unknown && (e.option == "-help" || e.option == "--help");
  switch (e.kind) {
    case error_kind::Unknown:
      if (!help) b += progname + ": unknown option `" + e.option + "'.\n";
      break;
    case error_kind::Wrong:
      b += progname + ": wrong argument `" + e.argument + "'; option `" + e.option + "' expects " + e.expected + ".\n";
      break;
    case error_kind::Missing:
      b += progname + ": option `" + e.option + "' needs an argument.\n";
      break;
    case error_kind::Message:
      b += progname + ": " + e.message + ".\n";
      break;
  }
  usage_to_buffer(b, opts, usage_msg);
  if (help) throw Help(b);
  throw Bad(b);
}

void print_all(std::FILE* f, const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), f);
  std::fflush(f);
}

}  // namespace

spec Unit(std::function<void()> f) {
  spec s = make(spec_kind::Unit);
  s.unit_fn = std::move(f);
  return s;
}
spec Bool(std::function<void(bool)> f) {
  spec s = make(spec_kind::Bool);
  s.bool_fn = std::move(f);
  return s;
}
// Keeps the address of the variable, as Clear and the Set_ constructors do, so the variable must
// outlive every use of the spec.
spec Set(bool& r) {
  spec s = make(spec_kind::Set);
  s.bool_ref = &r;
  return s;
}
spec Clear(bool& r) {
  spec s = make(spec_kind::Clear);
  s.bool_ref = &r;
  return s;
}
spec String(std::function<void(const std::string&)> f) {
  spec s = make(spec_kind::String);
  s.string_fn = std::move(f);
  return s;
}
spec Set_string(std::string& r) {
  spec s = make(spec_kind::Set_string);
  s.string_ref = &r;
  return s;
}
spec Int(std::function<void(int)> f) {
  spec s = make(spec_kind::Int);
  s.int_fn = std::move(f);
  return s;
}
spec Set_int(int& r) {
  spec s = make(spec_kind::Set_int);
  s.int_ref = &r;
  return s;
}
spec Float(std::function<void(double)> f) {
  spec s = make(spec_kind::Float);
  s.float_fn = std::move(f);
  return s;
}
spec Set_float(double& r) {
  spec s = make(spec_kind::Set_float);
  s.float_ref = &r;
  return s;
}
spec Tuple(std::vector<spec> l) {
  spec s = make(spec_kind::Tuple);
  s.tuple = std::move(l);
  return s;
}
// Shares string_fn with String and Rest; the list of symbols restricts which words reach it.
spec Symbol(std::vector<std::string> l, std::function<void(const std::string&)> f) {
  spec s = make(spec_kind::Symbol);
  s.symbols = std::move(l);
  s.string_fn = std::move(f);
  return s;
}
spec Rest(std::function<void(const std::string&)> f) {
  spec s = make(spec_kind::Rest);
  s.string_fn = std::move(f);
  return s;
}

// Treats the word at c as the program name and starts with the next one. Because c is a reference,
// the caller sees the progress, and after an error it still shows where parsing stopped.
void parse_argv(int& c, const std::vector<std::string>& argv, const options& opts, const anon_fun& anon,
                const std::string& usage_msg) {
  int l = (int)argv.size();
  int initpos = c;
  c++;
  parser p(c, argv, opts);
  while (c < l) {
    const std::string& s = argv[c];
    try {
      // An empty word goes to the anonymous callback, while a lone dash is looked up like an
      // option.
      if (!s.empty() && s[0] == '-') {
        const spec* sp = p.lookup(s);
        if (sp == nullptr) throw Stop{error{error_kind::Unknown, s, "", "", ""}};
        p.perform(s, *sp);
      } else {
        anon(s);
      }
    } catch (const Bad& b) {
      // Bad thrown by an action or the callback is wrapped with the program name and usage text.
      // The new Bad leaves from inside a handler, so the handlers beside it do not catch it again.
      report_error(initpos, argv, opts, usage_msg, error{error_kind::Message, "", "", "", b.msg});
    } catch (const Stop& st) {
      report_error(initpos, argv, opts, usage_msg, st.e);
    }
    c++;
  }
}

void parse_argv(const std::vector<std::string>& argv, const options& opts, const anon_fun& anon,
                const std::string& usage_msg) {
  parse_argv(current, argv, opts, anon, usage_msg);
}

// Copies the words, so argv need not stay alive. The shared position is left alone.
void set_argv(int argc, char** argv) { process_args.assign(argv, argv + argc); }
const std::vector<std::string>& argv() { return process_args; }

void parse(const options& opts, const anon_fun& anon, const std::string& usage_msg) {
  try {
    parse_argv(current, process_args, opts, anon, usage_msg);
  } catch (const Bad& b) {
    print_all(stderr, b.msg);
    exit_function(2);
  } catch (const Help& h) {
    print_all(stdout, h.msg);
    exit_function(0);
  }
}

void parse(int argc, char** argv, const options& opts, const anon_fun& anon, const std::string& usage_msg) {
  set_argv(argc, argv);
  parse(opts, anon, usage_msg);
}

std::string usage_string(const options& opts, const std::string& usage_msg) {
  std::string b;
  b.reserve(200);
  usage_to_buffer(b, opts, usage_msg);
  return b;
}

void usage(const options& opts, const std::string& usage_msg) { print_all(stderr, usage_string(opts, usage_msg)); }

options align(const options& opts) {
  options completed = add_help_options(opts);
  size_t len = 0;
  for (const option& o : completed) {
    // A symbol option counts only its key, because its description moves to a line of its own.
    size_t w = o.spec.kind == spec_kind::Symbol ? o.key.size() : o.key.size() + doc_split_column(o.doc);
    if (w > len) len = w;
  }
  options out;
  out.reserve(completed.size());
  for (const option& o : completed) {
    size_t cut = doc_split_column(o.doc);
    if (o.spec.kind == spec_kind::Symbol) {
      // The sizes are unsigned, so without this test a long first word would wrap the subtraction
      // below into a huge count.
      if (cut > len + 3) throw std::invalid_argument("String.make");
      // The 3 stands for the two spaces and the separator that usage_to_buffer writes around a
      // key, so this text lands in the same column as the others.
      out.push_back(option{o.key, o.spec, "\n" + std::string(len - cut + 3, ' ') + o.doc});
    } else {
      // The subtraction cannot wrap, since len is at least the width of each such entry.
      std::string doc = o.doc.substr(0, cut) + std::string(len - o.key.size() - cut, ' ') + o.doc.substr(cut);
      out.push_back(option{o.key, o.spec, doc});
    }
  }
  return out;
}

bool bool_of_string(const std::string& s) {
  if (s == "true") return true;
  if (s == "false") return false;
  throw std::invalid_argument("bool_of_string");
}

// Integers of 31 bits: an optional '-', a base prefix (0b, 0o, 0x), digits
// with '_' allowed after the first; decimal magnitudes up to 2^30, other
// bases up to 2^31 - 1 (wrapping into the negative range).
int int_of_string(const std::string& str) {
  const std::runtime_error failure("int_of_string");
  size_t i = 0, n = str.size();
  bool neg = false;
  if (i < n && str[i] == '-') {
    neg = true;
    i++;
  }
  unsigned base = 10;
  // A bare 0x is taken as a prefix and then fails the digit check below, as nothing follows it.
  if (i + 1 < n && str[i] == '0') {
    char b = str[i + 1];
    if (b == 'b' || b == 'B') base = 2;
    else if (b == 'o' || b == 'O') base = 8;
    else if (b == 'x' || b == 'X') base = 16;
    if (base != 10) i += 2;
  }
  auto digit = [&](char c) -> int {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
    return d < (int)base ? d : -1;
  };
  if (i >= n || digit(str[i]) < 0) throw failure;
  uint32_t acc = 0;
  for (; i < n; i++) {
    if (str[i] == '_') continue;
    int d = digit(str[i]);
    if (d < 0) break;
    // Two overflow tests are needed: this one covers the multiplication, and the comparison after
    // it catches a wrap caused by adding the digit.
    if (acc > 0xFFFFFFFFu / base) throw failure;
    uint32_t next = acc * base + (uint32_t)d;
    if (next < (uint32_t)d) throw failure;
    acc = next;
  }
  // A foreign character breaks the loop early, so 12x stops at index 2 of 3 and is rejected here.
  if (i != n) throw failure;
  if (base == 10) {
    // The limit includes 2^30 so that -1073741824 can be read; without the minus sign the same
    // digits wrap to that same value.
    if (acc > (1u << 30)) throw failure;
  } else if (acc >= (1u << 31)) {
    throw failure;
  }
  // Wrap into 31 bits.
  int32_t v = (int32_t)(acc << 1) >> 1;
  // Negation can leave the 31-bit range again, as with -2^30, so the result is wrapped once more.
  // 0x7FFFFFFF has already become -1 by this point, and a minus sign makes it 1.
  return neg ? (int32_t)((uint32_t)(-(int64_t)v) << 1) >> 1 : v;
}

// Underscores are dropped wherever they stand, so 1_000.5 reads as 1000.5. The rest follows
// strtod, which also accepts leading blanks and turns a too large value into infinity.
double float_of_string(const std::string& s) {
  std::string copy;
  copy.reserve(s.size());
  for (char c : s)
    if (c != '_') copy += c;
  // Empty text needs its own test: strtod would give 0 with the end pointer at the end, and the
  // check below would accept it.
  if (copy.empty() || copy.find('\0') != std::string::npos) throw std::runtime_error("float_of_string");
  char* end = nullptr;
  double d = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) throw std::runtime_error("float_of_string");
  return d;
}

}  // namespace Arg
