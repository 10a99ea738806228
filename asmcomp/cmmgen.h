// Cmmgen: the generation of C-- from the closure-converted language.
//
// The helpers build the run-time representation of values explicitly
// (tagged integers 2n+1, header words, boxed floats and integers) in the
// exact shapes instruction selection expects; several of them recognise the
// shapes others build and cancel them (a tagging undone, a box read back).
// Translation draws data labels and constant symbols from one counter that
// only grows, and handler numbers from the static-exit counter shared with
// the intermediate language; both show in the "-dcmm" dumps.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "asmcomp/clambda.h"
#include "asmcomp/cmm.h"

namespace Cmmgen {

using Cmm::expr;

// ---------------------------------------------------------------------------
// Value representation.

inline constexpr int32_t max_small_int = 536870911;
inline constexpr int32_t min_small_int = -536870912;

int32_t header_word(int tag, int64_t size);
int32_t closure_header_word(int64_t size);
int32_t infix_header_word(int64_t offset);
int32_t float_array_header_word(int64_t n);
int32_t string_header_word(int64_t n);

expr tagged_const(int64_t n);
expr tag_integer(expr e);
expr tag_integer_or(expr e);
expr untag_integer(expr e);
expr drop_tag_bit(expr e);
expr bool_condition(expr e);
expr box_float(expr e);
expr unbox_float(expr e);

// ---------------------------------------------------------------------------
// Arithmetic and binding.

expr let_bind(const std::string& name, expr e, const std::function<expr(expr)>& body);
expr let_bind_nonvar(const std::string& name, expr e, const std::function<expr(expr)>& body);
expr add_constant(expr e, int64_t k);
expr add_one(expr e);
expr sub_one(expr e);
expr add_exprs(expr a, expr b);
expr subtract_exprs(expr a, expr b);
expr mul_exprs(expr a, expr b);
expr shift_left_exprs(expr a, expr b);
expr checked_div_mod(Cmm::operation_tag op, expr a, expr b, const Debuginfo::t& dbg);

// ---------------------------------------------------------------------------
// Memory access.

expr field_addr(expr b, int64_t n);
expr element_address(int log2size, expr block, expr index);
expr string_length(expr e);
expr drop_unit_result(expr e);
expr alloc_block(const std::function<expr(expr, expr, expr)>& set, int tag, int64_t size, std::vector<expr> fields);

// ---------------------------------------------------------------------------
// Translation.

// Translates one closure-converted expression (functions and constants met
// inside it are queued and emitted by unit_phrases).
expr transl(Clambda::uterm u);
// The phrases of a unit whose global block has SIZE fields: the global
// block, constant closures, structured constants, functions, entry function.
std::vector<Cmm::phrase> unit_phrases(int size, Clambda::uterm ulam);
// The data of a structured constant under a symbol, followed by CONT.
std::vector<Cmm::data_item> emit_constant(const std::string& symbol, Lambda::constant c,
                                          std::vector<Cmm::data_item> cont);

// ---------------------------------------------------------------------------
// Functions of the start-up unit.

Cmm::phrase apply_function(int n);
Cmm::phrase send_function(int n);
std::vector<Cmm::phrase> curry_function(int n);
Cmm::phrase program_function(const std::vector<std::string>& names);
Cmm::phrase globals_table(const std::vector<std::string>& names);
Cmm::phrase frametable_table(const std::vector<std::string>& names);
Cmm::phrase data_segments_table(const std::vector<std::string>& names);
Cmm::phrase code_segments_table(const std::vector<std::string>& names);
// The marshalled (unit name, interface digest) list as the "dovo_globals_map" string.
Cmm::phrase globals_map_data(const std::vector<std::pair<std::string, std::string>>& v);
Cmm::phrase predef_exn_data(const std::string& name);

// The label counter (data labels and constant symbols).
int label_counter();

}  // namespace Cmmgen
