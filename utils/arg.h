// Command-line parsing against a table of options.
//
// Each entry of the table is a key (the option's full text), a spec (what to
// do with it) and a doc (its help text). Arguments that do not begin with '-'
// go to the anonymous-argument function. Errors, and "-help" or "--help" when
// the table does not hold them, produce a message line followed by the usage
// text: the usage message, then "  key doc" for every entry in table order
// and the two help options unless the table has them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Arg {

enum class spec_kind { Unit, Bool, Set, Clear, String, Set_string, Int, Set_int, Float, Set_float, Tuple, Symbol, Rest };

struct spec {
  spec_kind kind = spec_kind::Unit;
  std::function<void()> unit_fn;
  std::function<void(bool)> bool_fn;
  std::function<void(const std::string&)> string_fn;  // String, Symbol, Rest
  std::function<void(int)> int_fn;
  std::function<void(double)> float_fn;
  bool* bool_ref = nullptr;
  std::string* string_ref = nullptr;
  int* int_ref = nullptr;
  double* float_ref = nullptr;
  std::vector<spec> tuple;
  std::vector<std::string> symbols;
};

spec Unit(std::function<void()> f);
spec Bool(std::function<void(bool)> f);
spec Set(bool& r);
spec Clear(bool& r);
spec String(std::function<void(const std::string&)> f);
spec Set_string(std::string& r);
spec Int(std::function<void(int)> f);
spec Set_int(int& r);
spec Float(std::function<void(double)> f);
spec Set_float(double& r);
spec Tuple(std::vector<spec> l);
spec Symbol(std::vector<std::string> l, std::function<void(const std::string&)> f);
spec Rest(std::function<void(const std::string&)> f);

struct option {
  std::string key;
  Arg::spec spec;
  std::string doc;
};
using options = std::vector<option>;
using anon_fun = std::function<void(const std::string&)>;

// Raised by actions with a message; parse reports it as "prog: message.".
// Raised by parse_argv with the whole error text (message and usage).
struct Bad : std::exception {
  std::string msg;
  explicit Bad(std::string m) : msg(std::move(m)) {}
  const char* what() const noexcept override { return msg.c_str(); }
};
// Raised by parse_argv for a help request, with the usage text.
struct Help : std::exception {
  std::string msg;
  explicit Help(std::string m) : msg(std::move(m)) {}
  const char* what() const noexcept override { return msg.c_str(); }
};

// Index of the argument being processed; left where parsing stopped.
extern int current;

// Parses argv from counter + 1 on (argv[counter] names the program). Throws
// Bad or Help with the text to print.
void parse_argv(int& counter, const std::vector<std::string>& argv, const options& opts, const anon_fun& anon,
                const std::string& usage_msg);
void parse_argv(const std::vector<std::string>& argv, const options& opts, const anon_fun& anon,
                const std::string& usage_msg);

// Parses the process's arguments with Arg::current: an error text goes to
// the standard error and the process exits with code 2; a help request's
// text goes to the standard output and the process exits with code 0.
void parse(int argc, char** argv, const options& opts, const anon_fun& anon, const std::string& usage_msg);
// The same over the arguments recorded with set_argv.
void parse(const options& opts, const anon_fun& anon, const std::string& usage_msg);
void set_argv(int argc, char** argv);
const std::vector<std::string>& argv();

// How parse ends the process (std::exit by default); a driver that must run
// its at-exit functions first installs its own.
extern std::function<void(int)> exit_function;

// The usage text, and printing it to the standard error.
std::string usage_string(const options& opts, const std::string& usage_msg);
void usage(const options& opts, const std::string& usage_msg);

// The table with the help options added and the docs padded into columns.
options align(const options& opts);

// The standard conversions the specs use (they throw std::invalid_argument
// "bool_of_string" / std::runtime_error "int_of_string", "float_of_string").
bool bool_of_string(const std::string& s);
int int_of_string(const std::string& s);
double float_of_string(const std::string& s);

}  // namespace Arg
