// Stand-in for the macro assembler "ml". It reads the assembly text that the
// native code emitter writes (the macro-assembler syntax for 32-bit x86, in
// the subset the emitter uses), translates it line by line into GNU
// assembler input in AT&T syntax and assembles that with "as --32" into the
// ELF object named by "/Fo" (by default the source's base name with ".obj").
//
// How it works: the whole file is read first, because an instruction may
// name a data label defined further down (a float constant after its
// function) and takes its operand size from that label's declared type, as
// the macro assembler does. Names are mapped as the platform needs: a symbol
// loses the one leading "_" of the Windows C decoration; a code or data label
// ("L" and digits) becomes a GNU local label (".L" and digits), so that it
// never meets a C symbol and stays out of the object's symbol table. Names
// that are not plain GNU identifiers are quoted. AT&T syntax keeps register
// and symbol names apart, so a C function called "and" or "div" is no
// operator. Any line outside the subset is an error with its line number;
// nothing is assembled then and no object is left behind.
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tools/tool_common.h"

namespace {

// Thrown by `fail` anywhere in tokenizing, parsing or translation and caught once, in `main`. The
// exception holds the text alone; the line number comes from `File::current_line()`, so code that
// calls `fail` needs no knowledge of where it is in the source.
struct Ml_error {
  std::string message;
};

// `[[noreturn]]` lets functions with a result, such as `suffix` and `Translator::target`, end in a
// call of `fail` without a return statement after it.
[[noreturn]] void fail(const std::string& m) { throw Ml_error{m}; }

std::string upper(std::string s) {
  for (char& c : s) c = (char)std::toupper((unsigned char)c);
  return s;
}

bool is_name_start(char c) { return std::isalpha((unsigned char)c) || c == '_' || c == '$' || c == '@' || c == '?'; }
// The second character onwards may also be a digit. A "." is no name character here; `tokenize`
// accepts it as the first character of a name, for directives such as ".DATA".
bool is_name_char(char c) { return is_name_start(c) || std::isdigit((unsigned char)c); }

bool is_label_name(const std::string& n) {
  // A lone "L" has no digits and is therefore no label, so `gnu_name` goes on to demand a leading
  // "_" from it.
  if (n.size() < 2 || n[0] != 'L') return false;
  for (size_t i = 1; i < n.size(); i++)
    if (!std::isdigit((unsigned char)n[i])) return false;
  return true;
}

// The GNU name of a name of the source text: labels become local labels and
// symbols lose their C decoration.
std::string gnu_name(const std::string& n) {
  if (is_label_name(n)) return ".L" + n.substr(1);
  // The length test also guarantees that the undecorated name is not empty, which the look at
  // `s[0]` below relies on. Just one underscore goes: "__ftol" becomes "_ftol".
  if (n.size() < 2 || n[0] != '_') fail("symbol '" + n + "' lacks the C decoration '_'");
  std::string s = n.substr(1);
  // A name that starts with a digit once the "_" is gone, or holds "$", "@" or "?", would be read
  // by the GNU assembler as something else than one symbol, so it is written in quotes.
  bool plain = std::isalpha((unsigned char)s[0]) || s[0] == '_';
  for (char c : s) plain = plain && (std::isalnum((unsigned char)c) || c == '_');
  return plain ? s : "\"" + s + "\"";
}

// ---- Tokens of one line -------------------------------------------------

struct Token {
  enum Kind { Name, Number, Real, Punct } kind;
  // The spelling as found in the source. For reals it is the sole carrier of the number, since
  // `value` is filled for `Number` tokens and `real_bits` converts the text once the item's size
  // is known.
  std::string text;
  int64_t value = 0;
};

// Numbers are decimal, or hexadecimal with a leading digit and an "h"
// suffix; reals have a "." or an exponent, or are hexadecimal bit patterns
// with an "r" suffix.
std::vector<Token> tokenize(const std::string& s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (std::isspace((unsigned char)c)) {
      i++;
    } else if (std::isdigit((unsigned char)c)) {
      // Takes letters and dots along with the digits and sorts out the kind afterwards. A sign
      // belongs to the number just after an "e", so "1.5e-3" is one token while "4+eax" stops at
      // the "+".
      size_t j = i;
      while (j < s.size() && (std::isalnum((unsigned char)s[j]) || s[j] == '.' ||
                              ((s[j] == '+' || s[j] == '-') && (s[j - 1] == 'e' || s[j - 1] == 'E') &&
                               s.find_first_of(".eE", i) < j)))
        j++;
      std::string t = s.substr(i, j - i);
      Token tok{Token::Number, t};
      // The suffix decides first. Hexadecimal digits include "e", so "0Eh" must be seen as the
      // number 14 before the test for an exponent below could take it for a real.
      char last = (char)std::tolower((unsigned char)t.back());
      if (last == 'h') {
        tok.value = (int64_t)std::strtoull(t.substr(0, t.size() - 1).c_str(), nullptr, 16);
        // The first character that is no hexadecimal digit has to be the closing "h" itself; any
        // earlier one, as in "1Gh", makes the number bad.
        if (t.find_first_not_of("0123456789abcdefABCDEF", 0) != t.size() - 1) fail("bad number '" + t + "'");
      } else if (last == 'r') {
        // The digits of a bit pattern are not checked here. `real_bits` does that, because the
        // permitted length depends on the size of the item.
        tok.kind = Token::Real;
      } else if (t.find_first_of(".eE") != std::string::npos) {
        tok.kind = Token::Real;
      } else {
        if (t.find_first_not_of("0123456789") != std::string::npos) fail("bad number '" + t + "'");
        tok.value = (int64_t)std::strtoull(t.c_str(), nullptr, 10);
      }
      out.push_back(tok);
      i = j;
    } else if (is_name_start(c) || c == '.') {
      size_t j = i + 1;
      while (j < s.size() && is_name_char(s[j])) j++;
      out.push_back({Token::Name, s.substr(i, j - i)});
      i = j;
    } else {
      // Any other character becomes a token by itself, known or not. It is up to the parsers of
      // operands and data items to refuse what they do not expect.
      out.push_back({Token::Punct, std::string(1, c)});
      i++;
    }
  }
  return out;
}

// Splits the operand field at the commas.
std::vector<std::vector<Token>> split_operands(const std::vector<Token>& toks, size_t from) {
  std::vector<std::vector<Token>> ops;
  // Nothing after the mnemonic means no operands, which "ret" and the popping "fadd" need. That
  // differs from a comma with nothing beside it, as in "mov eax,", which yields an empty list and
  // fails below.
  if (from >= toks.size()) return ops;
  ops.emplace_back();
  for (size_t i = from; i < toks.size(); i++) {
    if (toks[i].kind == Token::Punct && toks[i].text == ",") {
      ops.emplace_back();
    } else {
      ops.back().push_back(toks[i]);
    }
  }
  for (auto& o : ops)
    if (o.empty()) fail("empty operand");
  return ops;
}

// ---- Registers and operands ---------------------------------------------

struct Register {
  std::string name;  // AT&T name without "%"
  int size;          // 1, 2 or 4
};

std::optional<Register> find_register(const std::string& n) {
  static const std::map<std::string, int> regs = {
      {"eax", 4}, {"ebx", 4}, {"ecx", 4}, {"edx", 4}, {"esi", 4}, {"edi", 4}, {"ebp", 4}, {"esp", 4},
      {"ax", 2},  {"bx", 2},  {"cx", 2},  {"dx", 2},  {"si", 2},  {"di", 2},  {"bp", 2},  {"sp", 2},
      {"al", 1},  {"bl", 1},  {"cl", 1},  {"dl", 1},  {"ah", 1},  {"bh", 1},  {"ch", 1},  {"dh", 1}};
  // The lower-case name is what gets stored, so `att` can print it directly and comparisons with
  // "cl" or "ax" hold however the source spelled it.
  std::string l = n;
  for (char& c : l) c = (char)std::tolower((unsigned char)c);
  auto it = regs.find(l);
  if (it == regs.end()) return std::nullopt;
  return Register{l, it->second};
}

// Declared types of names: byte sizes (0 when the name is code), and
// whether the data is a real.
struct Type {
  int size = 0;
  bool real = false;
};

// Returns the size in bytes, 0 for code and -1 for an unknown type. Callers must keep the last two
// apart: a label may be code, but a "PTR" prefix with size 0 is refused. `real` is set in every
// case, even for an unknown type.
int size_of_type_name(const std::string& t, bool& real) {
  std::string u = upper(t);
  real = u == "REAL4" || u == "REAL8" || u == "REAL10";
  if (u == "BYTE") return 1;
  if (u == "WORD") return 2;
  if (u == "DWORD" || u == "REAL4") return 4;
  if (u == "QWORD" || u == "REAL8") return 8;
  if (u == "TBYTE" || u == "REAL10") return 10;
  if (u == "PROC" || u == "NEAR") return 0;
  return -1;
}

// One parsed operand, filled by `Assembler::operand` and printed by `att`. `kind` tells which
// fields count: `reg` for `Reg`, `st` for `St`, and `disp` with `symbol` for `Imm`; `Mem` uses
// these two plus `base`, `index` and `scale`. Empty strings mean that the part is absent.
struct Operand {
  enum Kind { Reg, Imm, Mem, St } kind = Imm;
  Register reg;
  int st = 0;           // st(i)
  int size = 0;         // explicit or declared operand size, 0 when unknown
  bool real = false;    // declared as a real
  std::string base, index;
  int scale = 1;
  int64_t disp = 0;
  std::string symbol;   // GNU name of the one symbol or label of the address
  bool offset = false;  // OFFSET symbol: an immediate address
};

// Parses operands. It refers to the type table owned by `File`, so that table must outlive it and
// has to be complete before the first operand is read, or a name declared further down would have
// no size.
class Assembler {
 public:
  explicit Assembler(std::map<std::string, Type>& types) : types_(types) {}

  // Reads the terms from left to right and decides at the end what they amount to. "DWORD PTR
  // [ebp+eax*4-8]" gives size 4, base ebp, index eax with scale 4 and displacement -8, which `att`
  // prints as "-8(%ebp,%eax,4)".
  Operand operand(const std::vector<Token>& t) {
    Operand o;
    size_t i = 0;
    // "size PTR" prefix.
    if (t.size() >= 2 && t[0].kind == Token::Name && upper(t[1].text) == "PTR") {
      o.size = size_of_type_name(t[0].text, o.real);
      if (o.size <= 0) fail("bad operand size '" + t[0].text + "'");
      i = 2;
    }
    if (i < t.size() && t[i].kind == Token::Name && upper(t[i].text) == "OFFSET") {
      o.offset = true;
      i++;
    }
    if (i < t.size() && t[i].kind == Token::Name && (t[i].text == "st" || t[i].text == "ST")) {
      if (t.size() == i + 1) return st_operand(0);
      if (t.size() == i + 4 && t[i + 1].text == "(" && t[i + 2].kind == Token::Number && t[i + 3].text == ")")
        return st_operand((int)t[i + 2].value);
      fail("bad x87 register operand");
    }
    // `expect_term` is true at the start and after a sign, so two terms in a row or a dangling
    // sign are caught. `sign` applies to the next term and returns to 1 after it. `sign_next`
    // remembers that some sign was seen, which rules out a plain register operand.
    bool brackets = false, sign_next = false;
    int sign = 1;
    bool expect_term = true;
    std::vector<std::string> regs;
    for (; i < t.size(); i++) {
      const Token& k = t[i];
      if (k.kind == Token::Punct && (k.text == "[" || k.text == "]")) {
        brackets = true;
        // A bracket straight after a term counts as "+": "_tab[eax]" is the address of `tab` plus
        // eax. At the start or after a sign a term is due already, and the pending sign is kept.
        if (k.text == "[" && !expect_term) expect_term = true, sign = 1;
        continue;
      }
      if (k.kind == Token::Punct && (k.text == "+" || k.text == "-")) {
        // Flips the sign instead of setting it, so two minus signs in a row cancel out.
        if (k.text == "-") sign = -sign;
        expect_term = true;
        sign_next = true;
        continue;
      }
      if (!expect_term) fail("missing '+' in operand");
      expect_term = false;
      if (k.kind == Token::Number) {
        // n*reg or a displacement.
        if (i + 2 < t.size() && t[i + 1].text == "*" && find_register(t[i + 2].text)) {
          set_index(o, find_register(t[i + 2].text)->name, (int)k.value, sign);
          i += 2;
        } else {
          o.disp += sign * k.value;
        }
      } else if (k.kind == Token::Name) {
        if (auto r = find_register(k.text)) {
          // Both spellings of a scaled index are taken, "eax*4" here and "4*eax" above. Each skips
          // the two further tokens it has used; without that the "*" would be reported as
          // unexpected.
          if (i + 2 < t.size() && t[i + 1].text == "*" && t[i + 2].kind == Token::Number) {
            set_index(o, r->name, (int)t[i + 2].value, sign);
            i += 2;
          } else if (!brackets && i + 1 == t.size() && !sign_next && !o.offset) {
            // A register standing alone, without brackets, sign or OFFSET, is the register itself;
            // in any other setting it is part of an address. A "PTR" prefix is refused here
            // because the register's name already fixes the size.
            o.kind = Operand::Reg;
            o.reg = *r;
            if (o.size) fail("register operand with a size");
            return o;
          } else {
            if (sign < 0) fail("negated register in address");
            regs.push_back(r->name);
          }
        } else {
          if (sign < 0) fail("negated symbol in address");
          if (!o.symbol.empty()) fail("two symbols in one operand");
          o.symbol = gnu_name(k.text);
          // A size given with "PTR" takes precedence over the declared one, so "BYTE PTR _x" reads
          // one byte of a DWORD. The look-up uses the GNU name, the key under which
          // `File::collect_types` stores types. With OFFSET the value is an address, and the size
          // of the data does not matter.
          if (!o.size && !o.offset) {
            auto it = types_.find(o.symbol);
            if (it != types_.end()) o.size = it->second.size, o.real = it->second.real;
          }
        }
      } else {
        fail("unexpected '" + k.text + "' in operand");
      }
      sign = 1;
    }
    if (expect_term) fail("incomplete operand");
    // Unscaled registers are placed once all terms are read: the first becomes the base, the
    // second the index with scale 1. In "[eax+ebx*4]" the index is already taken by ebx, so a
    // further plain register would fail.
    for (const std::string& r : regs) {
      if (o.base.empty()) o.base = r;
      else if (o.index.empty()) o.index = r, o.scale = 1;
      else fail("too many registers in address");
    }
    if (o.offset) {
      if (brackets || !o.base.empty() || !o.index.empty() || o.symbol.empty()) fail("bad OFFSET operand");
      o.kind = Operand::Imm;
      return o;
    }
    // A symbol without brackets also means memory, as in the macro assembler: "mov eax, _x" loads
    // the content of `x`. Jump and call targets therefore arrive as `Mem` too, and
    // `Translator::target` sorts them out.
    if (brackets || !o.symbol.empty() || !o.base.empty() || !o.index.empty()) {
      o.kind = Operand::Mem;
      return o;
    }
    if (o.size) fail("immediate with a size");
    o.kind = Operand::Imm;
    return o;
  }

 private:
  std::map<std::string, Type>& types_;

  static Operand st_operand(int i) {
    if (i < 0 || i > 7) fail("bad x87 register");
    Operand o;
    o.kind = Operand::St;
    o.st = i;
    return o;
  }

  static void set_index(Operand& o, const std::string& r, int scale, int sign) {
    // An address can add a scaled register but not subtract it, and the processor encodes no
    // scales but 1, 2, 4 and 8.
    if (sign < 0) fail("negated register in address");
    if (!o.index.empty()) fail("two index registers");
    if (scale != 1 && scale != 2 && scale != 4 && scale != 8) fail("bad scale");
    o.index = r;
    o.scale = scale;
  }
};

// Prints an operand in AT&T syntax: "%" before registers, "$" before immediates, and addresses as
// displacement(base,index,scale).
std::string att(const Operand& o) {
  switch (o.kind) {
    case Operand::Reg:
      return "%" + o.reg.name;
    case Operand::St:
      return "%st(" + std::to_string(o.st) + ")";
    case Operand::Imm: {
      if (!o.symbol.empty())
        return "$" + o.symbol + (o.disp ? (o.disp > 0 ? "+" : "") + std::to_string(o.disp) : "");
      // The cast keeps the low 32 bits and prints them as signed: 0FFFFFFFFh, read as 4294967295,
      // comes out as "$-1", which is the same double word.
      return "$" + std::to_string((int32_t)o.disp);
    }
    case Operand::Mem: {
      std::string s = o.symbol;
      // Without a symbol the displacement is written even when it is zero, so "[eax]" becomes
      // "0(%eax)" and a bare "[0]" still has text.
      if (o.disp || s.empty()) {
        if (!s.empty() && o.disp > 0) s += "+";
        s += std::to_string((int32_t)o.disp);
      }
      if (o.base.empty() && o.index.empty()) return s;
      s += "(";
      if (!o.base.empty()) s += "%" + o.base;
      // The comma comes before the index whether or not there is a base. "[eax*4]" thus gives
      // "0(,%eax,4)", the AT&T form for an address without base.
      if (!o.index.empty()) s += ",%" + o.index + "," + std::to_string(o.scale);
      return s + ")";
    }
  }
  return "";
}

// Maps an operand size to the letter that AT&T mnemonics carry. Size 0 ends in the error, which is
// how "mov [eax], 1" is refused: neither operand tells how many bytes to write.
char suffix(int size) {
  switch (size) {
    case 1: return 'b';
    case 2: return 'w';
    case 4: return 'l';
  }
  fail("operand size unknown");
}

// ---- Instructions -------------------------------------------------------

const char* const conditions[] = {"e",  "ne", "z",  "nz", "l",   "le", "g",  "ge", "b",  "be", "a",
                                  "ae", "c",  "nc", "s",  "ns",  "o",  "no", "p",  "np", "nae", "nb",
                                  "na", "nbe", "nge", "nl", "ng", "nle", "pe", "po"};

// Tests what follows "j" or "set" in a mnemonic. The GNU assembler knows the same condition names,
// so they pass through unchanged.
bool is_condition(const std::string& c) {
  for (const char* k : conditions)
    if (c == k) return true;
  return false;
}

// Turns one instruction into one line of GNU input. `ops` keeps the source's order, with the
// destination in `ops[0]`; AT&T wants the destination last, so the two-operand forms are written
// with `ops[1]` first.
class Translator {
 public:
  Translator(std::map<std::string, Type>& types, std::ostream& out) : types_(types), asm_(types), out_(out) {}

  void instruction(std::string mn, const std::vector<std::vector<Token>>& raw) {
    for (char& c : mn) c = (char)std::tolower((unsigned char)c);
    std::vector<Operand> ops;
    for (const auto& r : raw) ops.push_back(asm_.operand(r));
    // Returns false just when the mnemonic is none of the x87 ones; a known mnemonic with bad
    // operands throws instead. An unknown mnemonic therefore passes through to the end of
    // `translate_integer` and is reported there.
    if (translate_x87(mn, ops)) return;
    translate_integer(mn, ops);
  }

 private:
  std::map<std::string, Type>& types_;
  Assembler asm_;
  std::ostream& out_;

  void line(const std::string& mn, const std::vector<std::string>& args = {}) {
    out_ << "\t" << mn;
    for (size_t i = 0; i < args.size(); i++) out_ << (i ? ", " : "\t") << args[i];
    out_ << "\n";
  }

  static void arity(const std::vector<Operand>& ops, size_t n, const std::string& mn) {
    if (ops.size() != n) fail("'" + mn + "' takes " + std::to_string(n) + " operand(s)");
  }

  // AT&T marks indirect jumps and calls with "*". A name declared as code has size 0, so "call _f"
  // becomes "call f", while "call DWORD PTR _p" has size 4 and becomes "call *p". "call eax" gives
  // "call *%eax".
  static std::string target(const Operand& o) {
    if (o.kind == Operand::Reg) return "*" + att(o);
    if (o.kind == Operand::Mem && (!o.base.empty() || !o.index.empty() || o.size)) return "*" + att(o);
    if (o.kind == Operand::Mem && o.symbol.rfind(".L", 0) == 0) return o.symbol + (o.disp ? "+" + std::to_string(o.disp) : "");
    if (o.kind == Operand::Mem) {
      // A bare symbol is the code address itself; a data symbol with a
      // declared type is a jump through memory.
      if (o.size) return "*" + att(o);
      return att(o);
    }
    fail("bad jump target");
  }

  // Float operations on memory take a size suffix: s (4 bytes), l (8).
  static std::string real_suffix(const Operand& o, const std::string& mn) {
    if (o.size == 4) return "s";
    if (o.size == 8) return "l";
    // The x87 has 80-bit memory forms for loading and for storing with a pop, but none for the
    // other operations.
    if (o.size == 10 && (mn == "fld" || mn == "fstp")) return "t";
    fail("operand size of '" + mn + "' unknown or invalid");
  }

  bool translate_x87(const std::string& mn, const std::vector<Operand>& ops) {
    static const char* const plain[] = {"fchs",  "fabs", "fldz", "fld1",  "fldln2", "fldlg2", "fyl2x", "fpatan",
                                        "fptan", "fsin", "fcos", "fsqrt", "fcompp", "fninit", "fwait"};
    for (const char* p : plain)
      if (mn == p) {
        arity(ops, 0, mn);
        line(mn);
        return true;
      }
    // Arithmetic: the form without operands works on st(1) and st and pops;
    // GNU's AT&T mnemonics swap the reversed forms of subtraction and
    // division, hence the table.
    static const std::map<std::string, std::string> popping = {{"fadd", "faddp"}, {"fmul", "fmulp"},
                                                               {"fsub", "fsubrp"}, {"fsubr", "fsubp"},
                                                               {"fdiv", "fdivrp"}, {"fdivr", "fdivp"}};
    auto pop = popping.find(mn);
    if (pop != popping.end()) {
      if (ops.empty()) {
        // An example for the swap: with 5 in st(1) and 2 in st, the source's "fsub" leaves 5 - 2 =
        // 3, and the GNU name of that instruction is "fsubrp". The memory forms below have st as
        // their destination and keep their names.
        line(pop->second);
      } else {
        arity(ops, 1, mn);
        if (ops[0].kind != Operand::Mem) fail("'" + mn + "' wants a memory operand");
        line(mn + real_suffix(ops[0], mn), {att(ops[0])});
      }
      return true;
    }
    if (mn == "fld" || mn == "fstp" || mn == "fst" || mn == "fcomp" || mn == "fcom") {
      arity(ops, 1, mn);
      if (ops[0].kind == Operand::St) {
        line(mn, {att(ops[0])});
      } else if (ops[0].kind == Operand::Mem) {
        line(mn + real_suffix(ops[0], mn), {att(ops[0])});
      } else {
        fail("bad operand of '" + mn + "'");
      }
      return true;
    }
    if (mn == "fild" || mn == "fistp" || mn == "fist") {
      arity(ops, 1, mn);
      if (ops[0].kind != Operand::Mem) fail("'" + mn + "' wants a memory operand");
      // Integer suffixes differ from those of `real_suffix`: here "s" means 2 bytes and "l" 4,
      // whereas for reals "s" means 4 and "l" 8. Mixing up the two would make the instruction
      // access the wrong number of bytes.
      const char* s = ops[0].size == 2 ? "s" : ops[0].size == 4 ? "l" : ops[0].size == 8 ? "ll" : nullptr;
      if (!s) fail("operand size of '" + mn + "' unknown or invalid");
      line(mn + s, {att(ops[0])});
      return true;
    }
    if (mn == "fxch") {
      if (ops.empty()) {
        line("fxch", {"%st(1)"});
      } else {
        arity(ops, 1, mn);
        if (ops[0].kind != Operand::St) fail("bad operand of 'fxch'");
        line("fxch", {att(ops[0])});
      }
      return true;
    }
    if (mn == "fnstsw") {
      arity(ops, 1, mn);
      if (ops[0].kind == Operand::Reg && ops[0].reg.name == "ax") {
        line("fnstsw", {"%ax"});
      } else if (ops[0].kind == Operand::Mem) {
        line("fnstsw", {att(ops[0])});
      } else {
        fail("bad operand of 'fnstsw'");
      }
      return true;
    }
    if (mn == "fnstcw" || mn == "fldcw") {
      arity(ops, 1, mn);
      // The control word is 16 bits wide, so a declared size has to be 2; an address without a
      // known size is accepted because the instruction leaves no choice.
      if (ops[0].kind != Operand::Mem || (ops[0].size && ops[0].size != 2)) fail("bad operand of '" + mn + "'");
      line(mn, {att(ops[0])});
      return true;
    }
    return false;
  }

  static int size_of(const Operand& o) {
    if (o.kind == Operand::Reg) return o.reg.size;
    if (o.kind == Operand::Mem) return o.size;
    return 0;
  }

  // The operand size of an instruction: its register operands', else the
  // memory operand's declared size.
  static int common_size(const std::vector<Operand>& ops) {
    // Registers decide first, since their size is certain. "mov eax, [ecx]" gives 4 although the
    // memory operand has no size, "mov eax, cx" fails, and so does a DWORD register with a name
    // declared as BYTE. Without a register the memory operand's size is returned, possibly 0,
    // which `suffix` then rejects.
    int size = 0;
    for (const Operand& o : ops)
      if (o.kind == Operand::Reg) {
        if (size && size != o.reg.size) fail("operand sizes differ");
        size = o.reg.size;
      }
    if (size) {
      for (const Operand& o : ops)
        if (o.kind == Operand::Mem && o.size && o.size != size) fail("operand sizes differ");
      return size;
    }
    for (const Operand& o : ops)
      if (o.kind == Operand::Mem) size = o.size;
    return size;
  }

  static void no_st(const std::vector<Operand>& ops) {
    for (const Operand& o : ops)
      if (o.kind == Operand::St) fail("x87 register in an integer instruction");
  }

  void translate_integer(const std::string& mn, const std::vector<Operand>& ops) {
    // Comes before everything else because `size_of` and `common_size` have no case for x87
    // registers and would treat them as operands of unknown size.
    no_st(ops);
    if (mn == "ret" || mn == "cdq" || mn == "nop") {
      arity(ops, 0, mn);
      line(mn == "cdq" ? "cltd" : mn);
      return;
    }
    if (mn == "call" || mn == "jmp" || (mn[0] == 'j' && is_condition(mn.substr(1)))) {
      arity(ops, 1, mn);
      // Conditional jumps encode a distance from the next instruction, so they cannot go through a
      // register or a computed address as "jmp" and "call" can.
      if (mn[0] == 'j' && mn != "jmp" && (ops[0].kind != Operand::Mem || ops[0].symbol.empty() ||
                                          !ops[0].base.empty() || !ops[0].index.empty()))
        fail("a conditional jump wants a label");
      line(mn, {target(ops[0])});
      return;
    }
    if (mn.rfind("set", 0) == 0 && is_condition(mn.substr(3))) {
      arity(ops, 1, mn);
      if (size_of(ops[0]) != 1) fail("'" + mn + "' wants a byte operand");
      line(mn, {att(ops[0])});
      return;
    }
    if (mn == "movzx" || mn == "movsx") {
      arity(ops, 2, mn);
      if (ops[0].kind != Operand::Reg || ops[0].reg.size == 1) fail("bad destination of '" + mn + "'");
      // The source's size must be known, because AT&T puts both sizes into the mnemonic: "movzx
      // eax, BYTE PTR [ecx]" becomes "movzbl 0(%ecx), %eax".
      int from = size_of(ops[1]);
      if (from != 1 && from != 2) fail("bad source of '" + mn + "'");
      line(std::string(mn == "movzx" ? "movz" : "movs") + suffix(from) + suffix(ops[0].reg.size),
           {att(ops[1]), att(ops[0])});
      return;
    }
    if (mn == "lea") {
      arity(ops, 2, mn);
      if (ops[0].kind != Operand::Reg || ops[1].kind != Operand::Mem) fail("bad operands of 'lea'");
      // The size is that of the destination register. The memory operand is an address that is not
      // read, so its declared type plays no part and may differ.
      line("lea" + std::string(1, suffix(ops[0].reg.size)), {att(ops[1]), att(ops[0])});
      return;
    }
    if (mn == "push" || mn == "pop") {
      arity(ops, 1, mn);
      if (ops[0].kind == Operand::Imm && mn == "pop") fail("cannot pop into an immediate");
      // An immediate has no size of its own and is pushed as a double word. Memory needs a known
      // size of 4, so "push [eax]" without "DWORD PTR" is refused.
      int size = ops[0].kind == Operand::Imm ? 4 : size_of(ops[0]);
      if (size != 4) fail("'" + mn + "' wants a double word");
      line(mn + "l", {att(ops[0])});
      return;
    }
    if (mn == "inc" || mn == "dec" || mn == "neg" || mn == "not" || mn == "idiv" || mn == "div" || mn == "mul") {
      arity(ops, 1, mn);
      if (ops[0].kind == Operand::Imm) fail("bad operand of '" + mn + "'");
      line(mn + suffix(common_size(ops)), {att(ops[0])});
      return;
    }
    static const char* const binary[] = {"mov", "add", "sub", "and", "or",  "xor", "cmp",
                                         "test", "adc", "sbb", "sal", "shl", "shr", "sar"};
    for (const char* b : binary)
      if (mn == b) {
        arity(ops, 2, mn);
        if (ops[0].kind == Operand::Imm) fail("immediate destination of '" + mn + "'");
        bool shift = mn == "sal" || mn == "shl" || mn == "shr" || mn == "sar";
        // Shifts are handled apart because the count does not share the operand's size. For "shl
        // eax, cl", `common_size` would compare 4 with 1 and fail; the size of the destination
        // alone gives "shll %cl, %eax".
        if (shift) {
          if (!(ops[1].kind == Operand::Imm ||
                (ops[1].kind == Operand::Reg && ops[1].reg.name == "cl")))
            fail("shift count must be an immediate or cl");
          line(mn + suffix(size_of(ops[0])), {att(ops[1]), att(ops[0])});
          return;
        }
        if (ops[0].kind == Operand::Mem && ops[1].kind == Operand::Mem) fail("two memory operands");
        // For example, "mov DWORD PTR [ecx], 5" becomes "movl $5, 0(%ecx)", with the size taken
        // from the prefix.
        line(mn + suffix(common_size(ops)), {att(ops[1]), att(ops[0])});
        return;
      }
    if (mn == "imul") {
      // The form with one operand multiplies by the accumulator and may use memory, so its size
      // comes from `common_size`. With two operands the destination must be a register, which
      // gives the size.
      if (ops.size() == 1) {
        line("imul" + std::string(1, suffix(common_size(ops))), {att(ops[0])});
        return;
      }
      arity(ops, 2, mn);
      if (ops[0].kind != Operand::Reg) fail("bad destination of 'imul'");
      line("imul" + std::string(1, suffix(ops[0].reg.size)), {att(ops[1]), att(ops[0])});
      return;
    }
    fail("unknown instruction '" + mn + "'");
  }
};

// ---- Data ---------------------------------------------------------------

uint64_t real_bits(const Token& t, int size) {
  std::string s = t.text;
  if (std::tolower((unsigned char)s.back()) == 'r') {
    std::string hex = s.substr(0, s.size() - 1);
    // Two digits per byte, and one more because a number has to start with a digit: the
    // eight-digit pattern BF800000 is written "0BF800000r".
    if (hex.size() > (size_t)(2 * size + 1) || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      fail("bad real bit pattern '" + s + "'");
    return std::strtoull(hex.c_str(), nullptr, 16);
  }
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  // `strtod` must use up the whole text; leftover characters, as in "1.5x", mean a malformed real.
  if (*end) fail("bad real '" + s + "'");
  if (size == 8) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
  }
  // A REAL4 is rounded to single precision before its bits are taken; 1.5 gives 3FC00000h. Copying
  // the first four bytes of the double would yield a different value.
  float f = (float)d;
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// One item of a data directive: a number, or for double words also a
// symbol, a label, and "label - THIS BYTE + n".
std::string data_item(const std::vector<Token>& t, int size, bool real) {
  if (real) {
    bool negative = false;
    size_t i = 0;
    // The tokenizer delivers a leading "-" as a separate token, so it is joined to the text again
    // for `strtod`. A bit pattern contains its own sign bit and may not be negated.
    if (t.size() == 2 && t[0].text == "-") negative = true, i = 1;
    if (t.size() != i + 1 || t[i].kind == Token::Name || t[i].kind == Token::Punct) fail("bad real item");
    Token r = t[i];
    if (negative) r.text = "-" + r.text;
    if (negative && std::tolower((unsigned char)r.text.back()) == 'r') fail("bad real item");
    char buf[32];
    // Writing the bits in hexadecimal keeps the value exactly as computed here, without a second
    // conversion from decimal by the GNU assembler.
    std::snprintf(buf, sizeof buf, "0x%llx", (unsigned long long)real_bits(r, size));
    return buf;
  }
  std::string out;
  int sign = 1;
  bool expect = true;
  for (size_t i = 0; i < t.size(); i++) {
    const Token& k = t[i];
    if (k.kind == Token::Punct && (k.text == "+" || k.text == "-")) {
      if (k.text == "-") sign = -sign;
      expect = true;
      continue;
    }
    if (!expect) fail("missing operator in data item");
    expect = false;
    std::string term;
    if (k.kind == Token::Number) {
      // Terms are joined into an expression which the GNU assembler evaluates. "L10 - THIS BYTE +
      // 4" becomes ".L10 - . + 4", "." being the current position.
      term = std::to_string(k.value);
    } else if (k.kind == Token::Name && upper(k.text) == "THIS" && i + 1 < t.size() && upper(t[i + 1].text) == "BYTE") {
      term = ".";
      i++;
    } else if (k.kind == Token::Name && size == 4) {
      // Names are limited to double words since an address takes four bytes.
      term = gnu_name(k.text);
    } else {
      fail("bad data item");
    }
    if (!out.empty()) out += sign < 0 ? " - " : " + ";
    else if (sign < 0) out += "-";
    out += term;
    sign = 1;
  }
  if (expect) fail("incomplete data item");
  return out;
}

bool is_data_directive(const std::string& u) {
  return u == "BYTE" || u == "WORD" || u == "DWORD" || u == "REAL4" || u == "REAL8";
}

void data(std::ostream& out, const std::string& dir, const std::vector<std::vector<Token>>& items) {
  std::string u = upper(dir);
  bool real;
  int size = size_of_type_name(u, real);
  if (items.empty()) fail("data directive without items");
  const char* gdir = real ? (size == 8 ? ".quad" : ".long") : size == 1 ? ".byte" : size == 2 ? ".short" : ".long";
  std::vector<std::string> texts;
  // Writes the items gathered so far as one directive and empties the list. With nothing gathered
  // it writes nothing, so a reservation at the start or end of the items leaves no directive
  // without operands.
  auto flush = [&] {
    if (texts.empty()) return;
    out << "\t" << gdir << "\t";
    for (size_t i = 0; i < texts.size(); i++) out << (i ? ", " : "") << texts[i];
    out << "\n";
    texts.clear();
  };
  for (const auto& it : items) {
    // n DUP (?) reserves n items.
    if (it.size() == 5 && it[0].kind == Token::Number && upper(it[1].text) == "DUP" && it[2].text == "(" &&
        it[3].text == "?" && it[4].text == ")") {
      // Earlier items must go out before the gap to keep the layout. "DWORD 1, 2, 3 DUP (?), 4"
      // gives ".long 1, 2", then ".skip 12" (3 items of 4 bytes), then ".long 4".
      flush();
      out << "\t.skip\t" << it[0].value * size << "\n";
      continue;
    }
    texts.push_back(data_item(it, size, real));
  }
  flush();
}

// ---- Lines --------------------------------------------------------------

struct Line {
  int number;
  std::string text;
};

std::string strip_comment(const std::string& s) {
  // Cuts at the first ";" wherever it stands, as quoted text is not part of the subset. The
  // trailing blanks go as well, so that `translate` can recognize empty lines and compare whole
  // lines with ".386" and "END".
  size_t c = s.find(';');
  std::string r = c == std::string::npos ? s : s.substr(0, c);
  while (!r.empty() && (std::isspace((unsigned char)r.back()))) r.pop_back();
  return r;
}

// The label that begins a line (in the first column), if any; `rest`
// receives what follows it.
std::optional<std::string> leading_label(const std::string& s, std::string& rest, std::string& declared) {
  declared.clear();
  // Instructions and directives are indented, so a name in the first column has to be a label. In
  // this early return `rest` is not touched; callers may use it only when a name is returned.
  if (s.empty() || std::isspace((unsigned char)s[0]) || !is_name_start(s[0])) return std::nullopt;
  size_t j = 1;
  while (j < s.size() && is_name_char(s[j])) j++;
  std::string name = s.substr(0, j);
  // "END" may stand in the first column too and would otherwise be taken for a label without a
  // type.
  if (upper(name) == "END") return std::nullopt;
  rest = s.substr(j);
  if (!rest.empty() && rest[0] == ':') {
    rest = rest.substr(1);
    // "CODE" is a marker of this function and no type name, which is why `collect_types` handles
    // it before calling `size_of_type_name`. An instruction after the colon stays in `rest`.
    declared = "CODE";
    return name;
  }
  std::vector<Token> t = tokenize(rest);
  if (t.size() == 2 && upper(t[0].text) == "LABEL") {
    declared = upper(t[1].text);
    rest.clear();
    return name;
  }
  // The directive remains in `rest`, so "_x DWORD 5" gives the label here and `translate` then
  // handles " DWORD 5" like an indented line. After "LABEL" there is nothing left to translate,
  // hence the cleared `rest` above.
  if (!t.empty() && t[0].kind == Token::Name && is_data_directive(upper(t[0].text))) {
    declared = upper(t[0].text);
    return name;
  }
  fail("bad label line");
}

// Holds the source lines and goes over them twice. `collect_types` has to run before `translate`,
// which creates the `Translator` on the finished table. Both passes keep `current_` up to date, so
// an error from either can be reported with its line.
class File {
 public:
  explicit File(std::vector<Line> lines) : lines_(std::move(lines)) {}

  void collect_types() {
    for (const Line& l : lines_) {
      current_ = l.number;
      std::string s = strip_comment(l.text), rest, declared;
      if (auto name = leading_label(s, rest, declared)) {
        bool real;
        int size = declared == "CODE" ? 0 : size_of_type_name(declared, real);
        if (size < 0) fail("bad label type '" + declared + "'");
        std::string g = gnu_name(*name);
        // `defined_` records labels of this source, `types_` also names from EXTERN. Declaring a
        // name external and then defining it is therefore allowed, while a second definition is an
        // error.
        if (types_.count(g) && defined_.count(g)) fail("'" + *name + "' defined twice");
        defined_[g] = true;
        types_[g] = Type{size, declared == "CODE" ? false : real};
        continue;
      }
      std::vector<Token> t = tokenize(s);
      if (t.size() >= 1 && upper(t[0].text) == "EXTERN") {
        // EXTERN name: type
        if (t.size() != 4 || t[2].text != ":") fail("bad EXTERN");
        bool real;
        int size = size_of_type_name(t[3].text, real);
        if (size < 0) fail("bad EXTERN type '" + t[3].text + "'");
        std::string g = gnu_name(t[1].text);
        // A definition seen earlier keeps its type. In the opposite order the definition
        // overwrites the EXTERN entry above, so the definition's type wins either way.
        if (!defined_.count(g)) types_[g] = Type{size, real};
      }
    }
  }

  void translate(std::ostream& out) {
    // Gives code that comes before any ".CODE" or ".DATA" a section to go into.
    out << "\t.text\n";
    Translator tr(types_, out);
    bool ended = false;
    for (const Line& l : lines_) {
      current_ = l.number;
      std::string s = strip_comment(l.text), rest, declared;
      if (s.empty()) continue;
      // Empty lines and pure comments have been skipped by now, so they may follow END.
      if (ended) fail("text after END");
      if (auto name = leading_label(s, rest, declared)) {
        out << gnu_name(*name) << ":\n";
        // What follows the label is translated as if it stood on a line of its own.
        s = rest;
      } else if (!std::isspace((unsigned char)s[0])) {
        std::string u = upper(s);
        if (u == ".386") continue;
        if (u == "END") {
          ended = true;
          continue;
        }
        fail("unexpected text in the first column");
      }
      std::vector<Token> t = tokenize(s);
      if (t.empty()) continue;
      std::string head = upper(t[0].text);
      if (t[0].kind != Token::Name) fail("expected an instruction or directive");
      if (head == ".MODEL") {
        if (t.size() != 2 || upper(t[1].text) != "FLAT") fail("only the flat model is supported");
      } else if (head == ".DATA") {
        out << "\t.data\n";
      } else if (head == ".CODE") {
        out << "\t.text\n";
      } else if (head == "EXTERN") {
        // Undefined names are external in the GNU assembler.
      } else if (head == "PUBLIC") {
        if (t.size() != 2) fail("bad PUBLIC");
        out << "\t.globl\t" << gnu_name(t[1].text) << "\n";
      } else if (head == "ALIGN") {
        if (t.size() != 2 || t[1].kind != Token::Number) fail("bad ALIGN");
        // `.balign` takes the boundary in bytes, the unit that ALIGN uses as well.
        out << "\t.balign\t" << t[1].value << "\n";
      } else if (head == "END") {
        ended = true;
      } else if (is_data_directive(head)) {
        data(out, head, split_operands(t, 1));
      } else {
        tr.instruction(t[0].text, split_operands(t, 1));
      }
    }
    // A file cut off before its END is thus refused instead of giving an incomplete object; the
    // error names the last line read.
    if (!ended) fail("missing END");
  }

  int current_line() const { return current_; }

 private:
  std::vector<Line> lines_;
  std::map<std::string, Type> types_;
  std::map<std::string, bool> defined_;
  int current_ = 0;
};

// Creates an empty file with a unique name beside the object and returns that name, or an empty
// string on failure. `mkstemp` replaces the X's in place, which is why the name goes into a
// writable buffer with a closing zero. The caller has to remove the file.
std::string temp_name(const std::string& obj) {
  std::string t = obj + ".XXXXXX";
  std::vector<char> buf(t.begin(), t.end());
  buf.push_back(0);
  int fd = ::mkstemp(buf.data());
  if (fd < 0) return "";
  ::close(fd);
  return buf.data();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = Tool::arguments("ml", argc, argv);
  std::string out;
  std::vector<std::string> files;
  for (const std::string& a : args) {
    std::string body;
    // "/Fo" takes the object's name, which may be a path with slashes.
    if (a.size() > 3 && (a[0] == '/' || a[0] == '-') && a.compare(1, 2, "Fo") == 0) {
      // Tested before the general options because the rest of the argument is a name of any form.
      // A bare "/Fo" is too short for this branch.
      out = a.substr(3);
    } else if (!Tool::is_option(a, body)) {
      files.push_back(a);
    } else if (body == "nologo" || body == "coff" || body == "Cp" || body == "c") {
      // Banner, object format, case sensitivity, assemble only: all fixed here.
    } else {
      std::fprintf(stderr, "ml: ignoring unknown option '%s'\n", a.c_str());
    }
  }
  if (files.size() != 1) {
    std::fprintf(stderr, "ml: expected one source file\n");
    return 1;
  }
  const std::string& src = files[0];
  if (out.empty()) out = Tool::stem(src) + ".obj";

  std::ifstream in(src, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "ml: cannot open %s\n", src.c_str());
    return 1;
  }
  std::vector<Line> lines;
  std::string text;
  // Lines are counted from 1 for the error messages. The carriage return of Windows line ends is
  // dropped.
  for (int n = 1; std::getline(in, text); n++) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    lines.push_back({n, text});
  }

  File file(std::move(lines));
  // Collects the whole translation in memory, so an error in a late line has not yet written
  // anything to disk.
  std::ostringstream gas;
  try {
    file.collect_types();
    file.translate(gas);
  } catch (const Ml_error& e) {
    std::fprintf(stderr, "%s(%d) : error : %s\n", src.c_str(), file.current_line(), e.message.c_str());
    ::unlink(out.c_str());
    return 1;
  }

  std::string tmp = temp_name(out);
  if (tmp.empty()) {
    std::fprintf(stderr, "ml: cannot create a temporary file beside %s\n", out.c_str());
    return 1;
  }
  {
    // The inner block closes the stream before "as" opens the file, and the flush shows a failed
    // write, such as on a full disk, while it can still be reported.
    std::ofstream s(tmp, std::ios::binary);
    s << gas.str();
    if (!s.flush()) {
      std::fprintf(stderr, "ml: cannot write %s\n", tmp.c_str());
      ::unlink(tmp.c_str());
      return 1;
    }
  }
  if (std::getenv("VIRLA_ML_KEEP")) std::fprintf(stderr, "ml: GNU input kept in %s\n", tmp.c_str());
  int rc = Tool::run({"as", "--32", "-o", out, tmp});
  // When VIRLA_ML_KEEP is set, whatever its value, the GNU input stays for inspection, even if
  // "as" has failed.
  if (!std::getenv("VIRLA_ML_KEEP")) ::unlink(tmp.c_str());
  // A failed run may have left part of an object; removing it keeps a later build step from
  // linking it. The status of "as" becomes that of the tool.
  if (rc != 0) ::unlink(out.c_str());
  return rc;
}
