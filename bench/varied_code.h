// Generators of varied code for the typing benchmarks: a program and an
// interface of about N lines, made of items of many kinds whose shapes (the
// number of constructors, fields, arms, statements, methods, the types of
// the values) a seeded generator draws, and which use the library and the
// items before them, so that the typer sees what a user's program makes it
// see rather than one block repeated. The output depends on the seed and
// the size only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Bench {

// A linear congruential generator: the same seed, the same code.
struct draw {
  // The 32-bit state is all the generator remembers, and its unsigned arithmetic wraps by
  // definition. Each draw moves it on, so adding, dropping or reordering a draw in one item
  // changes the code generated after it.
  std::uint32_t state;
  explicit draw(std::uint32_t seed) : state(seed) {}
  // A number in [0, n).
  int below(int n) {
    state = state * 1103515245u + 12345u;
    // The shift drops the low bits, which in a generator modulo a power of two repeat after short
    // cycles. That leaves 24 bits, so the result fits an int. n must be positive, since zero would
    // divide by zero.
    return (int)((state >> 8) % (std::uint32_t)n);
  }
  // A number in [lo, hi].
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  // Uses one draw even when the vector holds one element. The vector must not be empty, so callers
  // test that first or pass a fixed list; the reference returned lasts until the vector grows.
  template <class T>
  const T& pick(const std::vector<T>& v) {
    return v[(size_t)below((int)v.size())];
  }
};

namespace Varied {

inline std::string num(int n) { return std::to_string(n); }

// What the items written so far offer to those after them.
struct program_state {
  // The seed is fixed and the size only decides where the generator stops, so a shorter program is
  // a prefix of a longer one.
  draw d{20261228u};
  std::string out;
  int items = 0;
  // Kept as expressions that can stand directly before an argument or be passed as one, hence the
  // parentheses around the functions pushed here.
  std::vector<std::string> int_functions;  // int -> int
  std::vector<std::string> ord_modules;    // modules of signature ORD_k (type t, compare, show)
  std::vector<std::string> counters;       // classes taking an int, with method get : int
  void line(const std::string& s) {
    out += s;
    out += '\n';
  }
  // Falls back on the library's succ, without using a draw, until an expression language has added
  // a function.
  std::string int_function() {
    return int_functions.empty() ? std::string("succ") : d.pick(int_functions);
  }
};

// An expression language: a variant with a drawn set of binary operators,
// an evaluator, a size function, a simplifier and a sample term.
inline void expression_language(program_state& p, const std::string& k) {
  // The order matters because a drawn set is a prefix of this list: 2 gives Add and Sub, 6 adds
  // Div, and 7 adds Mod. Add is therefore present in each language, and the list of chosen
  // operators is never empty.
  static const std::vector<std::pair<std::string, std::string>> ops = {
      {"Add", "+"}, {"Sub", "-"}, {"Mul", "*"}, {"Max", "max"}, {"Min", "min"}, {"Div", "/"}, {"Mod", "mod"}};
  int n = p.d.between(2, 7);
  std::vector<std::pair<std::string, std::string>> chosen(ops.begin(), ops.begin() + n);
  std::string t = "expr" + k;
  p.line("type " + t + " =");
  p.line("  | Num" + k + " of int");
  p.line("  | Var" + k + " of string");
  for (auto& [c, _] : chosen) p.line("  | " + c + k + " of " + t + " * " + t);
  p.line("  | Neg" + k + " of " + t);
  p.line("  | Let" + k + " of string * " + t + " * " + t);
  p.line("  | If" + k + " of " + t + " * " + t + " * " + t);
  p.line("let rec eval" + k + " env e =");
  p.line("  match e with");
  p.line("  | Num" + k + " n -> n");
  // The parentheses end the handler here; without them the match arms that follow would be read as
  // arms of the try. An unbound variable evaluates to 0.
  p.line("  | Var" + k + " s -> (try List.assoc s env with Not_found -> 0)");
  for (auto& [c, op] : chosen) {
    // max and min are functions, so they go before their two arguments, while the other operators
    // go between them. For / and mod the divisor is evaluated first and bound to d, so that a zero
    // divisor yields 0 instead of raising an exception.
    bool word = op == "max" || op == "min";
    std::string a = "eval" + k + " env a", b = "eval" + k + " env b";
    if (op == "/" || op == "mod")
      p.line("  | " + c + k + " (a, b) -> let d = " + b + " in if d = 0 then 0 else " + a + " " + op + " d");
    else if (word)
      p.line("  | " + c + k + " (a, b) -> " + op + " (" + a + ") (" + b + ")");
    else
      p.line("  | " + c + k + " (a, b) -> " + a + " " + op + " " + b);
  }
  p.line("  | Neg" + k + " a -> - (eval" + k + " env a)");
  // The new binding goes at the head of the association list, where List.assoc finds it first, so
  // an inner Let hides an outer one of the same name.
  p.line("  | Let" + k + " (x, a, b) -> eval" + k + " ((x, eval" + k + " env a) :: env) b");
  p.line("  | If" + k + " (c, a, b) -> if eval" + k + " env c <> 0 then eval" + k + " env a else eval" + k + " env b");
  std::string binary;
  // Joins the binary constructors into one or-pattern, such as \"Add3 (a, b) | Sub3 (a, b)\" for n
  // = 2 and k = \"3\". The alternatives of an or-pattern must bind the same variables, which is
  // why each one names a and b.
  for (auto& [c, _] : chosen) binary += (binary.empty() ? "" : " | ") + c + k + " (a, b)";
  p.line("let rec size" + k + " = function");
  p.line("  | Num" + k + " _ | Var" + k + " _ -> 1");
  p.line("  | " + binary + " | Let" + k + " (_, a, b) -> 1 + size" + k + " a + size" + k + " b");
  p.line("  | Neg" + k + " a -> 1 + size" + k + " a");
  p.line("  | If" + k + " (a, b, c) -> 1 + size" + k + " a + size" + k + " b + size" + k + " c");
  p.line("let rec simplify" + k + " e =");
  p.line("  match e with");
  p.line("  | Neg" + k + " (Neg" + k + " a) -> simplify" + k + " a");
  // chosen[0] is Add, the first entry of the list. Two constant operands need no variables, so the
  // empty environment is enough to fold them.
  p.line("  | " + chosen[0].first + k + " (Num" + k + " a, Num" + k + " b) -> Num" + k + " (eval" + k + " [] e)");
  // The arm for a zero condition must come before the one for any constant, which would otherwise
  // match it too and pick the wrong branch.
  p.line("  | If" + k + " (Num" + k + " 0, _, b) -> simplify" + k + " b");
  p.line("  | If" + k + " (Num" + k + " _, a, _) -> simplify" + k + " a");
  p.line("  | e -> e");
  // Grows the term from the inside, each pass wrapping it as the left operand of a drawn operator.
  // With k = \"3\", Num3 4 may become Add3 (Num3 4, Var3 \"x\"), then Sub3 (Add3 (Num3 4, Var3
  // \"x\"), Var3 \"x\"). The enclosing Let binds x to a number from 1 to 99.
  std::string sample = "Num" + k + " " + num(p.d.between(1, 9));
  for (int i = p.d.between(1, 4); i > 0; --i) {
    const auto& c = p.d.pick(chosen).first;
    sample = c + k + " (" + sample + ", Var" + k + " \"x\")";
  }
  p.line("let sample" + k + " = Let" + k + " (\"x\", Num" + k + " " + num(p.d.between(1, 99)) + ", " + sample + ")");
  p.line("let value" + k + " = eval" + k + " [] (simplify" + k + " sample" + k + ") + size" + k + " sample" + k);
  // Later items can now call a function that depends on this item's value, which ties the
  // generated items together.
  p.int_functions.push_back("(fun x -> x + value" + k + ")");
}

// A record with drawn fields (some mutable), a maker with labelled and
// optional arguments, a printer, a functional update and an assignment.
inline void record(program_state& p, const std::string& k) {
  // The value is a literal of the type, used both as a default and as an argument. The show text
  // must contain one %s, which is replaced by the field access. Entry 0 must stay int, because the
  // code below tests for kind 0 to find the integer fields.
  struct field_kind {
    const char* type;
    const char* value;
    const char* show;
  };
  static const std::vector<field_kind> kinds = {
      {"int", "0", "string_of_int %s"},
      {"string", "\"\"", "%s"},
      {"float", "0.0", "string_of_float %s"},
      {"bool", "false", "string_of_bool %s"},
      {"int list", "[]", "String.concat \";\" (List.map string_of_int %s)"},
      {"string option", "None", "(match %s with Some s -> s | None -> \"-\")"},
      {"(string * int) list", "[]", "string_of_int (List.length %s)"},
      {"int array", "[||]", "string_of_int (Array.fold_left ( + ) 0 %s)"}};
  int n = p.d.between(2, 8);
  std::vector<int> kind(n);
  std::vector<bool> mut(n);
  p.line("type rec" + k + " = {");
  for (int i = 0; i < n; ++i) {
    // Field 0 is forced to be a mutable int because the bump function assigns it the result of an
    // int function. The others draw their type freely and are mutable about one time in three.
    kind[i] = i == 0 ? 0 : p.d.below((int)kinds.size());
    mut[i] = i == 0 || p.d.below(3) == 0;
    p.line(std::string("  ") + (mut[i] ? "mutable " : "") + "r" + k + "_" + num(i) + " : " + kinds[kind[i]].type + ";");
  }
  p.line("}");
  std::string params, fields;
  for (int i = 0; i < n; ++i) {
    std::string f = "r" + k + "_" + num(i);
    // Field 0 is a required labelled argument; each other field is optional with a default or
    // labelled, at even odds. The final () of the maker is the positional argument whose
    // application lets omitted optional arguments take their defaults.
    if (i == 0)
      params += " ~" + f;
    else if (p.d.below(2) == 0)
      params += " ?(" + f + " = " + kinds[kind[i]].value + ")";
    else
      params += " ~" + f;
    fields += (i ? "; " : "") + f + " = " + f;
  }
  p.line("let make" + k + params + " () =");
  p.line("  { " + fields + " }");
  p.line("let show" + k + " r =");
  p.line("  String.concat \", \" [");
  for (int i = 0; i < n; ++i) {
    std::string access = "r.r" + k + "_" + num(i);
    std::string show = kinds[kind[i]].show;
    // Plain text substitution rather than printf formatting: with k = \"3\", field 0 becomes
    // \"string_of_int r.r3_0\".
    show.replace(show.find("%s"), 2, access);
    p.line("    " + show + ";");
  }
  p.line("  ]");
  int u = p.d.below(n);
  std::string fu = "r" + k + "_" + num(u);
  // Copies the record while giving one field the value it already had, so the update is well typed
  // whichever field was drawn.
  p.line("let touch" + k + " r = { r with " + fu + " = r." + fu + " }");
  // Returns the record after the assignment, so that the sample can nest the calls to the maker,
  // bump, touch and show.
  p.line("let bump" + k + " r = r.r" + k + "_0 <- " + p.int_function() + " r.r" + k + "_0; r");
  std::string args;
  // Integer fields are passed explicitly even when their parameter is optional, since ~label:value
  // is also accepted for those. Labels let the arguments come in another order than the
  // parameters.
  for (int i = 0; i < n; ++i)
    if (kind[i] == 0) args += " ~r" + k + "_" + num(i) + ":" + num(p.d.between(0, 50));
  // Of the remaining fields, those that are required must be given a value; the optional ones
  // appear in params as \"?(\" and are not found. Searching for the name without a delimiter works
  // because indexes stop at 7: with two digits, field 1 would also match field 10.
  for (int i = 0; i < n; ++i)
    if (kind[i] != 0 && params.find("~r" + k + "_" + num(i)) != std::string::npos)
      args += " ~r" + k + "_" + num(i) + ":" + kinds[kind[i]].value;
  p.line("let sample" + k + " = show" + k + " (touch" + k + " (bump" + k + " (make" + k + args + " ())))");
}

// A signature of ordered values, a module matching it, a functor of sets
// over it and its application, sometimes to a module written earlier.
inline void ordered_modules(program_state& p, const std::string& k) {
  std::string s = "ORD" + k;
  p.line("module type " + s + " = sig");
  p.line("  type t");
  p.line("  val compare : t -> t -> int");
  p.line("  val show : t -> string");
  p.line("end");
  bool strings = p.d.below(2) == 0;
  // The \"with type\" constraint keeps t visible outside the module; without it t would be
  // abstract and the literal lists below could not be used as its values.
  p.line("module Key" + k + " : " + s + " with type t = " + (strings ? "string" : "int") + " = struct");
  p.line(std::string("  type t = ") + (strings ? "string" : "int"));
  // Without \"rec\", the compare in the body is the library's polymorphic one, not a recursive
  // call.
  p.line("  let compare (a : t) b = compare a b");
  p.line(std::string("  let show x = ") + (strings ? "\"'\" ^ x ^ \"'\"" : "string_of_int x"));
  p.line("end");
  p.line("module Set" + k + " (O : " + s + ") = struct");
  p.line("  type elt = O.t");
  p.line("  type t = elt list");
  p.line("  let empty : t = []");
  // Keeps the list in ascending order without duplicates: an equal element returns the list as it
  // is, and a smaller one stops the walk. The min_elt function relies on this order when it takes
  // the head.
  p.line("  let rec add x s =");
  p.line("    match s with");
  p.line("    | [] -> [x]");
  p.line("    | y :: r ->");
  p.line("      let c = O.compare x y in");
  p.line("      if c = 0 then s else if c < 0 then x :: s else y :: add x r");
  p.line("  let mem x s = List.exists (fun y -> O.compare x y = 0) s");
  p.line("  let union a b = List.fold_left (fun s x -> add x s) a b");
  // The optional functions are cumulative: 1 adds filter, 2 adds cardinal as well, and 3 adds all
  // three.
  int extra = p.d.between(0, 3);
  if (extra > 0) p.line("  let filter f (s : t) : t = List.filter f s");
  if (extra > 1) p.line("  let cardinal (s : t) = List.length s");
  if (extra > 2) p.line("  let min_elt = function [] -> None | x :: _ -> Some x");
  p.line("  let to_string s = \"{\" ^ String.concat \", \" (List.map O.show s) ^ \"}\"");
  p.line("  let of_list l = List.fold_left (fun s x -> add x s) empty l");
  p.line("end");
  std::string arg = "Key" + k;
  // The item's own key module is registered only after this draw, so a picked name belongs to an
  // earlier item, already defined in the output.
  if (!p.ord_modules.empty() && p.d.below(2) == 0) arg = p.d.pick(p.ord_modules);
  p.line("module S" + k + " = Set" + k + " (" + arg + ")");
  p.ord_modules.push_back("Key" + k);
  std::string elems = strings ? "[\"b\"; \"a\"; \"c\"]" : "[3; 1; 2]";
  // With its own key the element type is known, and the integer list gives \"{1, 2, 3}\". For an
  // earlier module only the name was kept, not whether its keys are strings or integers, so the
  // sample stays with the empty set.
  if (arg == "Key" + k)
    p.line("let set" + k + " = S" + k + ".to_string (S" + k + ".union (S" + k + ".of_list " + elems +
           ") S" + k + ".empty)");
  else
    p.line("let set" + k + " = S" + k + ".to_string S" + k + ".empty");
}

// A class with state and a self call, a subclass overriding a method and
// calling its parent's, sometimes a virtual class and its implementation,
// and code that makes and uses the objects.
inline void classes(program_state& p, const std::string& k) {
  p.line("class counter" + k + " (start : int) =");
  p.line("  object (self)");
  p.line("    val mutable count = start");
  p.line("    val name = \"c" + k + "\"");
  p.line("    method get = count");
  p.line("    method step = " + num(p.d.between(1, 5)));
  // Calling step through self makes the call late bound, so the subclass's doubled step also takes
  // effect in this inherited method.
  p.line("    method incr = count <- count + self#step; self#get");
  p.line("    method reset = count <- start");
  int m = p.d.between(0, 4);
  for (int i = 0; i < m; ++i)
    p.line("    method extra" + num(i) + " (x : int) = self#get + x * " + num(i + 1));
  p.line("    method name = name");
  p.line("  end");
  std::string base = "counter" + k;
  // The base may be a counter from an earlier item, with another step and other extra methods. The
  // list holds counters, not their subclasses, so inheritance stays one level deep.
  if (!p.counters.empty() && p.d.below(2) == 0) base = p.d.pick(p.counters);
  p.line("class twice" + k + " start =");
  p.line("  object (self)");
  p.line("    inherit " + base + " start as super");
  p.line("    method step = 2 * super#step");
  // For a start of 4, a base step of 3 and one earlier incr, the count goes 4, 10, 16, 22, and
  // this method returns 16 + 22 = 38.
  p.line("    method both = let a = super#incr in a + self#incr");
  p.line("  end");
  p.counters.push_back("counter" + k);
  if (p.d.below(2) == 0) {
    p.line("class virtual shape" + k + " =");
    p.line("  object (self)");
    p.line("    method virtual area : float");
    p.line("    method virtual name : string");
    p.line("    method describe = Printf.sprintf \"%s of area %.2f\" self#name self#area");
    p.line("  end");
    p.line("class square" + k + " (side : float) =");
    p.line("  object");
    p.line("    inherit shape" + k);
    p.line("    method area = side *. side");
    p.line("    method name = \"square\"");
    p.line("  end");
    p.line("let shapes" + k + " = List.map (fun s -> (new square" + k + " s)#describe) [1.0; 2.5]");
  }
  p.line("let use" + k + " () =");
  p.line("  let c = new twice" + k + " " + num(p.d.between(0, 9)) + " in");
  p.line("  ignore c#incr;");
  // List elements must share one type, and the subclass has a method the base lacks, so the object
  // is coerced to the base explicitly.
  p.line("  let l = [ (c :> " + base + "); new " + base + " 1 ] in");
  p.line("  List.fold_left (fun acc o -> acc + o#get) c#both l");
}

// A long function: a drawn sequence of statements over references, a
// buffer, a hash table, lists and arrays, with local functions, loops,
// matches and handlers.
inline void long_function(program_state& p, const std::string& k) {
  // Each statement drawn below ends in \";\" or opens a \"let ... in\" that the next one
  // continues, so any sequence of them parses, closed by the final tuple. They share total, buf
  // and tbl.
  p.line("let process" + k + " (items : int list) (names : string array) =");
  p.line("  let total = ref 0 in");
  p.line("  let buf = Buffer.create 16 in");
  p.line("  let tbl = Hashtbl.create 8 in");
  int n = p.d.between(8, 40);
  for (int i = 0; i < n; ++i) {
    // The statement's index makes its local names distinct. The constant is drawn before the
    // switch, so it uses a draw even in the cases that do not print it.
    std::string j = num(i), c = num(p.d.between(1, 99));
    switch (p.d.below(14)) {
      case 0: p.line("  List.iter (fun x -> total := !total + x * " + c + ") items;"); break;
      case 1:
        p.line("  for i = 0 to Array.length names - 1 do");
        p.line("    Buffer.add_string buf names.(i)");
        p.line("  done;");
        break;
      case 2: p.line("  let v" + j + " = List.fold_left (fun acc x -> acc + x) " + c + " items in"); p.line("  total := !total + v" + j + ";"); break;
      case 3: p.line("  if !total > " + c + " then total := !total - " + c + " else total := !total + 1;"); break;
      case 4: p.line("  Hashtbl.replace tbl \"k" + j + "\" !total;"); break;
      // The match is parenthesised so that the statements after it do not become part of its last
      // arm; the other matches and the handler below are wrapped for the same reason.
      case 5:
        p.line("  (match List.rev items with");
        p.line("   | [] -> ()");
        p.line("   | x :: _ -> total := !total + x);");
        break;
      case 6:
        p.line("  let s" + j + " = Printf.sprintf \"%d-%s\" !total (Buffer.contents buf) in");
        p.line("  Buffer.add_string buf s" + j + ";");
        break;
      // The bound is the constant followed by three zeros, so at least 1000, and halving a larger
      // total brings it under the bound after finitely many turns.
      case 7: p.line("  while !total > " + c + "000 do total := !total / 2 done;"); break;
      // The key is one that a statement up to this one could have stored, but perhaps did not,
      // hence the handler. The bound i + 1 also keeps the draw valid when i is 0.
      case 8: p.line("  (try total := !total + Hashtbl.find tbl \"k" + num(p.d.below(i + 1)) + "\" with Not_found -> ());"); break;
      case 9:
        p.line("  let f" + j + " x = x * " + c + " + !total in");
        p.line("  total := f" + j + " (" + p.int_function() + " !total);");
        break;
      case 10:
        p.line("  let pairs" + j + " = List.map (fun x -> (x, string_of_int x)) items in");
        p.line("  List.iter (fun (x, s) -> if x mod 2 = 0 then Buffer.add_string buf s) pairs" + j + ";");
        break;
      case 11:
        // The extra element keeps index 0 valid when items is empty.
        p.line("  let a" + j + " = Array.make (List.length items + 1) " + c + " in");
        p.line("  Array.iteri (fun i x -> a" + j + ".(i) <- x + i) a" + j + ";");
        p.line("  total := !total + a" + j + ".(0);");
        break;
      case 12:
        // Adds n + ... + 1 to the accumulator; a constant of 10 raises total by 55.
        p.line("  let rec loop" + j + " n acc = if n <= 0 then acc else loop" + j + " (n - 1) (acc + n) in");
        p.line("  total := loop" + j + " " + c + " !total;");
        break;
      default:
        p.line("  (match String.length (Buffer.contents buf), names with");
        p.line("   | 0, [||] -> ()");
        p.line("   | n, _ when n > " + c + " -> Buffer.clear buf");
        p.line("   | _, _ -> Buffer.add_char buf 'x');");
        break;
    }
  }
  p.line("  (!total, Buffer.contents buf, Hashtbl.length tbl)");
  p.line("let result" + k + " = process" + k + " [1; 2; 3] [| \"a\"; \"b\" |]");
}

// Exceptions, labelled and optional arguments, polymorphic variants.
inline void checks(program_state& p, const std::string& k) {
  p.line("exception Bad" + k + " of string * int");
  // The optional argument comes before the positional x, so that a call giving only the name and x
  // takes the default limit.
  p.line("let check" + k + " ?(limit = " + num(p.d.between(10, 100)) + ") ~name x =");
  p.line("  if x > limit then raise (Bad" + k + " (name, x)) else `Ok x");
  p.line("let safe" + k + " x =");
  p.line("  try (match check" + k + " ~name:\"v\" x with `Ok v -> Some v)");
  p.line("  with Bad" + k + " (_, n) when n > 0 -> None");
  p.line("let classify" + k + " = function");
  // At least one tag is generated because the sample list uses `Tag0, which the closed type of the
  // function's argument must include. The sample evaluates to [1; 4; 0].
  int n = p.d.between(1, 4);
  for (int i = 0; i < n; ++i) p.line("  | `Tag" + num(i) + " n -> n + " + num(i));
  p.line("  | `Pair (n, s) -> n + String.length s");
  p.line("  | `Nothing -> 0");
  p.line("let classified" + k + " = List.map classify" + k + " [`Tag0 1; `Pair (2, \"ab\"); `Nothing]");
}

// Mutually recursive types and functions, and a polymorphic queue.
inline void structures(program_state& p, const std::string& k) {
  p.line("type tree" + k + " = Node" + k + " of int * forest" + k);
  // The two types refer to each other, so they must be joined by \"and\"; the two summing
  // functions follow the same shape.
  p.line("and forest" + k + " = tree" + k + " list");
  p.line("let rec sum_tree" + k + " (Node" + k + " (n, f)) = n + sum_forest" + k + " f");
  p.line("and sum_forest" + k + " f = List.fold_left (fun a t -> a + sum_tree" + k + " t) 0 f");
  p.line("let rec depth" + k + " (Node" + k + " (_, f)) =");
  p.line("  1 + List.fold_left (fun m t -> max m (depth" + k + " t)) 0 f");
  p.line("type 'a queue" + k + " = { mutable front" + k + " : 'a list; mutable back" + k + " : 'a list }");
  // New elements go on the head of back, in reverse order of arrival. When front runs out, pop
  // reverses back once to restore that order and empties it, so no element is returned twice.
  p.line("let push" + k + " q x = q.back" + k + " <- x :: q.back" + k);
  p.line("let pop" + k + " q =");
  p.line("  match q.front" + k + " with");
  p.line("  | x :: r -> q.front" + k + " <- r; Some x");
  p.line("  | [] ->");
  p.line("    match List.rev q.back" + k + " with");
  p.line("    | [] -> None");
  p.line("    | x :: r -> q.front" + k + " <- r; q.back" + k + " <- []; Some x");
  p.line("let drain" + k + " q f =");
  p.line("  let rec go acc = match pop" + k + " q with None -> List.rev acc | Some x -> go (f x :: acc) in");
  p.line("  go []");
  // If the drawn leaf is 5, the sum is 8 and the depth 2, so the queue below receives 8, then 2,
  // and drain applies its function to them in that order.
  p.line("let tree" + k + " = Node" + k + " (1, [Node" + k + " (2, []); Node" + k + " (" + num(p.d.between(3, 9)) + ", [])])");
  p.line("let queued" + k + " =");
  p.line("  let q = { front" + k + " = []; back" + k + " = [] } in");
  p.line("  push" + k + " q (sum_tree" + k + " tree" + k + "); push" + k + " q (depth" + k + " tree" + k + ");");
  p.line("  drain" + k + " q " + p.int_function());
}

// A local module, a use of the library's Map functor.
inline void locals(program_state& p, const std::string& k) {
  p.line("module Names" + k + " = Map.Make (String)");
  p.line("let index" + k + " words =");
  p.line("  List.fold_left");
  p.line("    (fun m w -> Names" + k + ".add w (1 + (try Names" + k + ".find w m with Not_found -> 0)) m)");
  p.line("    Names" + k + ".empty words");
  // The fold visits keys in ascending order and puts each pair at the head, which gives [(\"b\",
  // 1); (\"a\", 2)].
  p.line("let counts" + k + " = Names" + k + ".fold (fun w n acc -> (w, n) :: acc) (index" + k + " [\"a\"; \"b\"; \"a\"]) []");
  p.line("let local" + k + " l =");
  // The function returns a list length, a plain int, so nothing defined in the local module
  // appears in its type.
  p.line("  let module M = struct let scale = " + num(p.d.between(2, 9)) + " let f x = x * scale end in");
  p.line("  List.length (List.rev (List.map M.f l))");
  p.line("let lazy" + k + " = lazy (local" + k + " [1; 2; 3])");
  p.line("let forced" + k + " = Lazy.force lazy" + k);
}

// A program of at least `lines` lines of varied items.
inline std::string program(int lines) {
  program_state p;
  // A guess at the average line length that saves reallocations; it has no effect on the text.
  p.out.reserve((size_t)lines * 40);
  using item = void (*)(program_state&, const std::string&);
  static const std::vector<item> kinds = {expression_language, record, ordered_modules, classes,
                                          long_function, checks, structures, locals};
  int count = 0;
  int k = 0;
  // Items are written whole, so the result can exceed the size asked by part of the last item. The
  // counter k gives each item its own suffix, which keeps top-level names from clashing.
  while (count < lines) {
    size_t before = p.out.size();
    p.d.pick(kinds)(p, std::to_string(k++));
    // Scans just the text the item added, so the counting stays linear in the size of the output.
    for (size_t i = before; i < p.out.size(); ++i) count += p.out[i] == '\n';
  }
  return p.out;
}

// What the interface items written so far offer to those after them.
struct interface_state {
  draw d{19941031u};
  std::string out;
  std::vector<std::string> types;         // types without parameters
  std::vector<std::string> unary_types;   // types of one parameter
  // The guarantee of a type t is what lets later items write \"with type t = ...\" and X.t for
  // whichever signature they pick.
  std::vector<std::string> signatures;    // module types with a type t and a value v : t
  void line(const std::string& s) {
    out += s;
    out += '\n';
  }
  // A type expression of at most the given depth, over the library's types,
  // the types declared so far and the variables 'a and 'b when allowed.
  std::string type(int depth, bool vars) {
    static const std::vector<std::string> base = {"int", "string", "float", "bool", "unit", "char", "int64"};
    // At depth 0 the choice is a leaf, made without a draw here, and each nested call lowers the
    // depth by one, so the recursion ends.
    int choice = depth <= 0 ? 0 : d.below(9);
    switch (choice) {
      case 0: {
        // With variables allowed, 0 and 1 give 'a and 'b and 2 to 4 a declared type; without them
        // 0 to 4 give a declared type. The rest, or an empty list of declared types, falls to a
        // base type.
        int r = d.below(10);
        if (vars && r < 2) return r == 0 ? "'a" : "'b";
        if (r < 5 && !types.empty()) return d.pick(types);
        return d.pick(base);
      }
      case 1: return atom(depth - 1, vars) + " list";
      case 2: return atom(depth - 1, vars) + " option";
      case 3: return atom(depth - 1, vars) + " array";
      // Both sides are atoms because an unparenthesised product on either side would merge into
      // one longer tuple.
      case 4: return atom(depth - 1, vars) + " * " + atom(depth - 1, vars);
      // The left side needs its parentheses, since the arrow associates to the right; the right
      // side can do without.
      case 5: return "(" + type(depth - 1, vars) + ") -> " + type(depth - 1, vars);
      case 6:
        if (!unary_types.empty()) return atom(depth - 1, vars) + " " + d.pick(unary_types);
        return atom(depth - 1, vars) + " Lazy.t";
      case 7: return "(" + type(depth - 1, vars) + ", " + type(depth - 1, vars) + ") Hashtbl.t";
      default: return "[ `A of " + type(depth - 1, vars) + " | `B ]";
    }
  }
  // A type expression that can stand as a type constructor's argument.
  std::string atom(int depth, bool vars) {
    // A space marks a compound type: \"int\" stays bare, while \"int list\" becomes \"(int
    // list)\". Extra parentheses around an already delimited type, such as a variant in brackets,
    // do no harm.
    std::string t = type(depth, vars);
    bool simple = true;
    for (char c : t)
      if (c == ' ') simple = false;
    return simple ? t : "(" + t + ")";
  }
  // The type of a function: labelled, optional and plain arguments.
  std::string function_type(bool vars) {
    std::string t;
    int n = d.between(1, 6);
    for (int i = 0; i < n; ++i) {
      // About one argument in six is optional and one in six labelled. The index in the label
      // keeps labels distinct within a type, and the argument is an atom so that a function type
      // there stays one argument.
      int r = d.below(6);
      std::string arg = atom(d.between(0, 2), vars);
      if (r == 0) t += "?opt" + num(i) + ":" + arg + " -> ";
      else if (r == 1) t += "lab" + num(i) + ":" + arg + " -> ";
      else t += arg + " -> ";
    }
    return t + type(d.between(0, 3), vars);
  }
};

inline void interface_types(interface_state& s, const std::string& k) {
  int n = s.d.between(2, 9);
  s.line("type t" + k + " =");
  for (int i = 0; i < n; ++i) {
    if (s.d.below(3) == 0) s.line("  | C" + k + "_" + num(i));
    else s.line("  | C" + k + "_" + num(i) + " of " + s.atom(2, false) + (s.d.below(2) ? " * t" + k : ""));
  }
  // Registered after its constructors are written, so recursion comes from the explicit \" * t\"
  // above and not from a random pick.
  s.types.push_back("t" + k);
  int m = s.d.between(2, 7);
  s.line("type 'a r" + k + " = {");
  // The record declares one parameter, so 'a is written directly, and the drawn types exclude
  // variables because 'b would be unbound.
  for (int i = 0; i < m; ++i)
    s.line(std::string("  ") + (s.d.below(3) == 0 ? "mutable " : "") + "f" + k + "_" + num(i) + " : " +
           (s.d.below(3) == 0 ? "'a" : s.type(2, false)) + ";");
  s.line("}");
  s.unary_types.push_back("r" + k);
  if (s.d.below(2) == 0) s.line("type ('a, 'b) p" + k + " = " + s.type(3, true));
  if (s.d.below(2) == 0) {
    // The type may refer to itself because the recursion passes through a variant constructor.
    s.line("type v" + k + " = [ `X" + k + " of int | `Y" + k + " of string * v" + k + " | `Z" + k + " ]");
    s.types.push_back("v" + k);
  }
  if (s.d.below(3) == 0) {
    s.line("type o" + k + " = < get : int; set : " + s.atom(1, false) + " -> unit; map : 'a. ('a -> 'a) -> 'a list -> 'a list >");
    s.types.push_back("o" + k);
  }
  if (s.d.below(2) == 0) s.line("type a" + k);
  s.line("exception E" + k + " of t" + k + " * string");
}

inline void interface_values(interface_state& s, const std::string& k) {
  int n = s.d.between(2, 8);
  for (int i = 0; i < n; ++i) s.line("val v" + k + "_" + num(i) + " : " + s.function_type(s.d.below(2) == 0));
  if (s.d.below(2) == 0) s.line("external e" + k + " : int -> int -> int = \"prim" + k + "\"");
}

inline void interface_modules(interface_state& s, const std::string& k) {
  std::string sig = "S" + k;
  s.line("module type " + sig + " = sig");
  s.line("  type t");
  s.line("  val v : t");
  int n = s.d.between(1, 5);
  for (int i = 0; i < n; ++i) s.line("  val f" + num(i) + " : t -> " + s.function_type(false));
  // In the constraint, the t on the right is that of the enclosing signature. The new signature is
  // registered at the end of the function, so it cannot contain itself.
  if (!s.signatures.empty() && s.d.below(2) == 0)
    s.line("  module Sub : " + s.d.pick(s.signatures) + " with type t = t");
  s.line("end");
  s.line("module M" + k + " : sig");
  s.line("  type u = " + s.type(2, false));
  s.line("  val x : u -> (u * u) list");
  s.line("  module N : sig type w = int val y : w -> u end");
  // The included signatures define t, v, numbered f values and perhaps Sub, none of which clash
  // with u, x and N here.
  if (!s.signatures.empty() && s.d.below(2) == 0) s.line("  include " + s.d.pick(s.signatures));
  s.line("end");
  std::string arg = s.signatures.empty() || s.d.below(2) ? sig : s.d.pick(s.signatures);
  s.line("module F" + k + " : functor (X : " + arg + ") -> sig");
  s.line("  type s = X.t list");
  s.line("  val w : s");
  s.line("  val add : X.t -> s -> s");
  // Ties the result's t to the functor's argument, so each application gives a type that depends
  // on the module passed.
  s.line("  module Y : " + sig + " with type t = X.t");
  s.line("end");
  s.line("module A" + k + " : " + sig + " with type t = " + s.type(1, false));
  s.signatures.push_back(sig);
}

inline void interface_classes(interface_state& s, const std::string& k) {
  s.line("class type ct" + k + " = object");
  s.line("  method get : int");
  s.line("  method set : int -> unit");
  int n = s.d.between(0, 4);
  // Variables are excluded because the class type has no parameters to bind them; the virtual
  // class below declares 'a for its own methods.
  for (int i = 0; i < n; ++i) s.line("  method m" + num(i) + " : " + s.function_type(false));
  s.line("end");
  s.line("class c" + k + " : int -> object");
  s.line("  val mutable count : int");
  s.line("  method get : int");
  s.line("  method set : int -> unit");
  s.line("  method name : string");
  s.line("end");
  if (s.d.below(2) == 0) {
    s.line("class virtual ['a] holder" + k + " : object");
    s.line("  method virtual item : 'a");
    s.line("  method map : ('a -> 'a) -> 'a");
    s.line("end");
  }
  s.line("val make" + k + " : int -> ct" + k);
}

// An interface of at least `lines` lines of varied items.
inline std::string interface(int lines) {
  interface_state s;
  s.out.reserve((size_t)lines * 50);
  using item = void (*)(interface_state&, const std::string&);
  // interface_values is listed twice so that plain values are drawn about two times in five, twice
  // as often as each other kind.
  static const std::vector<item> kinds = {interface_types, interface_values, interface_values, interface_modules,
                                          interface_classes};
  int count = 0;
  int k = 0;
  while (count < lines) {
    size_t before = s.out.size();
    s.d.pick(kinds)(s, std::to_string(k++));
    for (size_t i = before; i < s.out.size(); ++i) count += s.out[i] == '\n';
  }
  return s.out;
}

}  // namespace Varied
}  // namespace Bench
