// C--: the low-level intermediate language of the native back end, between
// the closure-converted language and instruction selection.
//
// Every value is a machine word, a double-precision float, or a tuple of
// these; integer constants are machine integers (the generator tags source
// integers explicitly: n is the word 2n+1).
//
// Representation. Expressions are immutable nodes carved from the
// compilation arena and referred to by pointers to const (expr), shared
// freely, never changed in place. A node is one tagged struct: `tag` names
// the constructor (in declaration order) and only the fields that
// constructor uses are meaningful. A unit's initialisation code is as long
// as the unit, so a node is kept small: the payloads that few constructors
// use (the text of a constant, the operation of a Cop, a switch's index, a
// handler's parameters) are held apart and referred to, empty ones and
// the operations that carry no name and no debugging information being
// shared by every node. Functions, data items and phrases are plain values.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "asmcomp/debuginfo.h"
#include "typing/types/ident.h"

namespace Cmm {

// ---------------------------------------------------------------------------
// Machine types.

enum class machtype_component { Addr, Int, Float };

// The shape of a result or argument: no value (empty), one word or float, or
// several (a tuple of results).
using machtype = std::vector<machtype_component>;

extern const machtype machtype_void;   // []
extern const machtype machtype_addr;   // [Addr]
extern const machtype machtype_int;    // [Int]
extern const machtype machtype_float;  // [Float]

// Addr 4, Int 4, Float 8.
int component_size(machtype_component c);
// The sum of the component sizes.
int machtype_size(const machtype& t);

enum class comparison { Ceq, Cne, Clt, Cle, Cgt, Cge };

// The comparison that holds exactly when C does not.
comparison invert_comparison(comparison c);
// The comparison to use when the operands are exchanged.
comparison mirror_comparison(comparison c);

enum class memory_chunk {
  Byte_unsigned, Byte_signed, Sixteen_unsigned, Sixteen_signed, Thirtytwo_unsigned,
  Thirtytwo_signed, Word, Single, Double, Double_u
};

// ---------------------------------------------------------------------------
// Operations.

enum class operation_tag {
  Capply, Cextcall, Cload, Calloc, Cstore, Caddi, Csubi, Cmuli, Cdivi, Cmodi, Cand, Cor, Cxor,
  Clsl, Clsr, Casr, Ccmpi, Cadda, Csuba, Ccmpa, Cnegf, Cabsf, Caddf, Csubf, Cmulf, Cdivf,
  Cfloatofint, Cintoffloat, Ccmpf, Craise, Ccheckbound
};

struct operation {
  operation_tag tag;
  machtype ty;                                  // Capply, Cextcall: the result type
  std::string name;                             // Cextcall: the C symbol
  bool alloc = false;                           // Cextcall: may allocate or run the collector
  memory_chunk chunk = memory_chunk::Word;      // Cload, Cstore
  comparison cmp = comparison::Ceq;             // Ccmpi, Ccmpa, Ccmpf
  Debuginfo::t dbg;                             // Capply, Cextcall, Craise, Ccheckbound
};

// Operations of the constructors without arguments (Calloc, the arithmetic,
// the float operations).
operation op(operation_tag t);
operation Capply(machtype ty, Debuginfo::t dbg);
operation Cextcall(std::string name, machtype ty, bool alloc, Debuginfo::t dbg);
operation Cload(memory_chunk c);
operation Cstore(memory_chunk c);
operation Ccmpi(comparison c);
operation Ccmpa(comparison c);
operation Ccmpf(comparison c);
operation Craise(Debuginfo::t dbg);
operation Ccheckbound(Debuginfo::t dbg);

// ---------------------------------------------------------------------------
// Expressions.

enum class expr_tag {
  Cconst_int, Cconst_natint, Cconst_float, Cconst_symbol, Cconst_pointer, Cconst_natpointer, Cvar,
  Clet, Cassign, Ctuple, Cop, Csequence, Cifthenelse, Cswitch, Cloop, Ccatch, Cexit, Ctrywith
};

struct expression;
using expr = const expression*;

// The empty payloads that nodes without them refer to.
extern const std::string no_text;
extern const operation no_operation;
extern const std::vector<int> no_index;
extern const std::vector<Ident::t*> no_ids;

struct expression {
  expr_tag tag;
  // Cconst_int, Cconst_pointer: the value (within the compiler's 31-bit
  // integers); Cconst_natint, Cconst_natpointer: the full 32-bit word;
  // Ccatch, Cexit: the handler number.
  int32_t n = 0;
  const std::string& s = no_text;  // Cconst_float: decimal text; Cconst_symbol: the symbol
  Ident::t* id = nullptr;          // Cvar, Clet, Cassign, Ctrywith
  // e1: Clet bound expression, Cassign value, Csequence first, Cifthenelse
  //     condition, Cswitch selector, Cloop body, Ccatch body, Ctrywith body.
  // e2: Clet body, Csequence second, Cifthenelse then, Ccatch handler,
  //     Ctrywith handler.
  // e3: Cifthenelse else.
  expr e1 = nullptr, e2 = nullptr, e3 = nullptr;
  std::vector<expr> args{};                     // Ctuple, Cop operands, Cswitch cases, Cexit arguments
  const operation& op = no_operation;           // Cop
  const std::vector<int>& index = no_index;     // Cswitch: selector value -> case number
  const std::vector<Ident::t*>& ids = no_ids;   // Ccatch: the handler's parameters
};

expr Cconst_int(int32_t n);
expr Cconst_natint(int32_t n);
expr Cconst_float(std::string s);
expr Cconst_symbol(std::string s);
expr Cconst_pointer(int32_t n);
expr Cconst_natpointer(int32_t n);
expr Cvar(Ident::t* id);
expr Clet(Ident::t* id, expr e, expr body);
expr Cassign(Ident::t* id, expr e);
expr Ctuple(std::vector<expr> l);
expr Cop(operation op, std::vector<expr> args);
expr Csequence(expr a, expr b);
expr Cifthenelse(expr c, expr a, expr b);
expr Cswitch(expr e, std::vector<int> index, std::vector<expr> cases);
expr Cloop(expr e);
expr Ccatch(int n, std::vector<Ident::t*> ids, expr body, expr handler);
expr Cexit(int n, std::vector<expr> args);
expr Ctrywith(expr body, Ident::t* id, expr handler);

// ---------------------------------------------------------------------------
// Functions, data and phrases.

struct fundecl {
  std::string fun_name;
  std::vector<std::pair<Ident::t*, machtype>> fun_args;
  expr fun_body = nullptr;
  bool fun_fast = true;
};

enum class data_tag {
  Cdefine_symbol, Cdefine_label, Cglobal_symbol, Cint8, Cint16, Cint32, Cint, Csingle, Cdouble,
  Csymbol_address, Clabel_address, Cstring, Cskip, Calign
};

struct data_item {
  data_tag tag;
  // Cdefine_label, Cint8, Cint16, Cint32, Cint, Clabel_address, Cskip, Calign.
  int32_t n = 0;
  // Cdefine_symbol, Cglobal_symbol, Csingle, Cdouble, Csymbol_address, Cstring.
  std::string s;
};

data_item Cdefine_symbol(std::string s);
data_item Cdefine_label(int n);
data_item Cglobal_symbol(std::string s);
data_item Cint8(int n);
data_item Cint16(int n);
data_item Cint32(int32_t n);
data_item Cint(int32_t n);
data_item Csingle(std::string s);
data_item Cdouble(std::string s);
data_item Csymbol_address(std::string s);
data_item Clabel_address(int n);
data_item Cstring(std::string s);
data_item Cskip(int n);
data_item Calign(int n);

enum class phrase_tag { Cfunction, Cdata };

struct phrase {
  phrase_tag tag;
  fundecl fun;                   // Cfunction
  std::vector<data_item> data;   // Cdata
};

phrase Cfunction(fundecl f);
phrase Cdata(std::vector<data_item> l);

}  // namespace Cmm
