// Fuzz target: real compiled interfaces with bytes changed. A few interfaces
// are typed from source and written as ".zvi" files at start-up; an input
// picks one (its first byte modulo their number) and gives the changes to
// make, five bytes each (a four-byte offset, taken modulo the file's size,
// and a byte xored in there). The rest of the first byte picks two variants:
// with its bit 1 each change writes a huge four-byte number there (a length
// or count of a marshalling header made enormous), with its bit 2 the file
// is then cut where the last change was, or at its middle when there is none.
// The reader must refuse the changed file with one of its errors, or accept
// it with the unit's name and signature unchanged: the signature accepted
// must print as the one read from the untouched file; a file cut and not
// otherwise changed must be refused. Changes to the digests of imported
// units and to the flags are not seen there, and need not be refused.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "parsing/parse.h"
#include "parsing/parsetree.h"
#include "tests/unit/support/typing_state_guard.h"
#include "typing/types/arena.h"
#include "typing/env/env.h"
#include "typing/types/init.h"
#include "typing/print/printtyp.h"
#include "typing/modules/typemod.h"
#include "utils/format.h"
#include "utils/lexing.h"
#include "utils/warnings.h"

namespace {

// Interfaces of every kind of item, with sharing, recursion and nesting.
const char* const sources[] = {
    "type t = A | B of int * t list\ntype 'a r = { mutable f : 'a; g : 'a r option }\n"
    "val make : ?size:int -> lab:string -> t -> t r\nexception E of t * string\n"
    "external prim : int -> int -> int = \"prim\"\n",
    "type 'a pair = 'a * 'a\nmodule type S = sig type t val x : t end\n"
    "module A : S with type t = int\n"
    "module F : functor (X : S) -> sig type u = X.t pair val make : X.t -> u end\n",
    "type v = [ `X of int | `Y of string * v | `Z ]\n"
    "type o = < get : int; set : int -> unit; map : 'a. ('a -> 'a) -> 'a list -> 'a list >\n"
    "val f : v -> o -> (v * o) list\nclass c : int -> object method m : int val mutable s : string end\n",
};
constexpr int source_count = sizeof sources / sizeof sources[0];

struct original {
  std::string bytes;    // the file as written
  std::string printed;  // its signature, read back and printed
};

std::string slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void spit(const std::string& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// Reads FILE as unit Sample and prints its signature. Throws what the
// reader throws.
std::string read_and_print(const std::string& file) {
  Env::reset_persistent_cache();
  Env::pers_struct* ps = Env::read_interface_file("Sample", file);
  if (ps->ps_name != "Sample") std::abort();  // a renaming is the reader's error
  std::string out;
  auto ppf = Format::formatter_of_buffer(out);
  Printtyp::print_signature(*ppf, ps->ps_sig);
  ppf->print_flush();
  return out;
}

std::vector<original> make_originals(const std::string& file) {
  std::vector<original> out;
  for (const char* text : sources) {
    Lexing::lexbuf lb = Lexing::from_string(text);
    Location::init(lb, "sample.mli");
    Types::signature sg = Typemod::translate_signature(Env::initial_env, Parse::interface(lb));
    Env::reset_persistent_cache();
    Env::write_interface_file(sg, "Sample", file, {{"Imported", std::string(16, 'i')}});
    original o{slurp(file), {}};
    o.printed = read_and_print(file);
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace

// Type graphs live in the compilation arena; each run gives back its own.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string file;
  static const std::vector<original> originals = [] {
    Typing::init_modules();
    Warnings::parse_options(false, "a");
    file = "/tmp/zvi_corrupt_fuzz_" + std::to_string(getpid()) + ".zvi";
    Env::modtype_inclusion_hook = [](Env::env, const Types::module_type*, const Path::t*,
                                     const Types::module_type*) {};
    return make_originals(file);
  }();
  if (size == 0) return 0;
  const original& o = originals[data[0] % source_count];
  const unsigned variant = data[0] / source_count;
  const bool huge = (variant & 1) != 0, cut = (variant & 2) != 0;
  std::string bytes = o.bytes;
  size_t last = bytes.size() / 2;
  bool changed = false;
  for (size_t i = 1; i + 5 <= size; i += 5) {
    uint32_t at = data[i] | data[i + 1] << 8 | data[i + 2] << 16 | static_cast<uint32_t>(data[i + 3]) << 24;
    if (huge) {
      // 0xFFFFFFxx or 0x7FFFFFxx, big-endian as the headers are.
      last = at % (bytes.size() - 3);
      bytes[last] = static_cast<char>(data[i + 4] & 0x80 ? 0xFF : 0x7F);
      bytes[last + 1] = bytes[last + 2] = static_cast<char>(0xFF);
      bytes[last + 3] = static_cast<char>(data[i + 4]);
    } else {
      last = at % bytes.size();
      bytes[last] ^= static_cast<char>(data[i + 4]);
    }
    changed = true;
  }
  if (cut) bytes.resize(last);
  const bool must_refuse = cut && !changed;
  spit(file, bytes);
  Arena::mark start = Arena::position();
  {
    test_support::Typing_state_guard state;
    try {
      // Accepted: the unit must be the one written.
      std::string printed = read_and_print(file);
      if (must_refuse) {
        std::fprintf(stderr, "zvi_corrupt_fuzz: a cut interface was accepted\n");
        std::abort();
      }
      if (printed != o.printed) {
        std::fprintf(stderr, "zvi_corrupt_fuzz: a changed interface was accepted with another signature\n");
        std::abort();
      }
    } catch (const Env::Error&) {
    } catch (const Not_found&) {
    } catch (const Assert_failure&) {
      // The substitution's assertion on a graph the reader accepted.
    }
  }
  Arena::release_to(start);
  Parsetree::arena().clear();
  std::remove(file.c_str());
  return 0;
}
