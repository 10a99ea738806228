// The value representation shared by every part of the runtime, by C stubs
// and by compiled code.
//
// A Value is one 32-bit word. Low bit 1: an integer n stored as 2n+1. Low
// bit 0: the address of the first field of a block, whose header is the word
// just before it. A header is size << 10 | colour << 8 | tag. Blocks of tag
// No_scan_tag and above hold raw words that the collectors never read as
// values.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "runtime/dovo/config.h"

#ifdef __cplusplus
#define DOVOextern extern "C"
#define DOVO_BEGIN_DECLS extern "C" {
#define DOVO_END_DECLS }
#else
#define DOVOextern extern
#define DOVO_BEGIN_DECLS
#define DOVO_END_DECLS
#endif

typedef intptr_t Value;        // a tagged integer or a block pointer
typedef uintptr_t BlockHeader;  // the word in front of every block
typedef uintptr_t mlsize_t;     // sizes in words or bytes
typedef uintptr_t asize_t;      // sizes of raw memory areas
typedef unsigned int tag_t;     // a block tag, 0 to 255
typedef uintptr_t color_t;      // a colour already shifted into place
typedef intptr_t intnat;
typedef uintptr_t uintnat;
typedef int32_t opcode_t;       // one word of bytecode
typedef opcode_t* code_t;

// ---- Integers --------------------------------------------------------------
#define Is_long(x) (((x) & 1) != 0)
#define Is_block(x) (((x) & 1) == 0)
#define Val_long(x) ((Value)(((uintptr_t)(x) << 1) + 1))
#define Long_val(x) ((x) >> 1)
#define Val_int(x) Val_long(x)
#define Int_val(x) ((int)Long_val(x))
#define Unsigned_long_val(x) ((uintptr_t)(x) >> 1)
#define Max_long ((intnat)0x3FFFFFFF)
#define Min_long (-Max_long - 1)

#define Val_unit ((Value)1)
#define Val_false ((Value)1)
#define Val_true ((Value)3)
#define Val_bool(b) ((b) ? Val_true : Val_false)
#define Bool_val(v) Int_val(v)
#define Val_not(v) ((Value)(((uintptr_t)(v) ^ 2)))
#define Val_emptylist ((Value)1)
#define Val_none ((Value)1)

// ---- Headers ---------------------------------------------------------------
#define Dovo_white ((color_t)0)
#define Dovo_gray ((color_t)1 << 8)
#define Dovo_blue ((color_t)2 << 8)
#define Dovo_black ((color_t)3 << 8)

#define Wosize_hd(hd) ((mlsize_t)((hd) >> 10))
#define Tag_hd(hd) ((tag_t)((hd) & 0xFF))
#define Color_hd(hd) ((color_t)((hd) & 0x300))
#define Whitehd_hd(hd) ((hd) & ~(BlockHeader)0x300)
#define Grayhd_hd(hd) (Whitehd_hd(hd) | Dovo_gray)
#define Blackhd_hd(hd) ((hd) | Dovo_black)
#define Bluehd_hd(hd) (Whitehd_hd(hd) | Dovo_blue)
#define Is_white_hd(hd) (Color_hd(hd) == Dovo_white)
#define Is_gray_hd(hd) (Color_hd(hd) == Dovo_gray)
#define Is_blue_hd(hd) (Color_hd(hd) == Dovo_blue)
#define Is_black_hd(hd) (Color_hd(hd) == Dovo_black)
#define Make_header(wosize, tag, color) \
  ((BlockHeader)(((BlockHeader)(wosize) << 10) + (color) + (tag_t)(tag)))

// Sizes: "wo" counts fields, "wh" counts the header too, "b" counts bytes.
#define Whsize_wosize(sz) ((sz) + 1)
#define Wosize_whsize(sz) ((sz) - 1)
#define Bsize_wsize(sz) ((sz) * sizeof(Value))
#define Wsize_bsize(sz) ((sz) / sizeof(Value))
#define Bosize_hd(hd) (Bsize_wsize(Wosize_hd(hd)))
#define Whsize_hd(hd) (Whsize_wosize(Wosize_hd(hd)))

// Header pointers ("hp") point at the header, values just after it.
#define Hp_val(v) ((BlockHeader*)(v) - 1)
#define Val_hp(hp) ((Value)((BlockHeader*)(hp) + 1))
#define Hd_val(v) (((BlockHeader*)(v))[-1])
#define Hd_hp(hp) (*(BlockHeader*)(hp))
#define Wosize_val(v) (Wosize_hd(Hd_val(v)))
#define Wosize_hp(hp) (Wosize_hd(Hd_hp(hp)))
#define Whsize_val(v) (Whsize_hd(Hd_val(v)))
#define Bosize_val(v) (Bsize_wsize(Wosize_val(v)))
#define Tag_val(v) (Tag_hd(Hd_val(v)))
#define Color_val(v) (Color_hd(Hd_val(v)))
#define Is_white_val(v) (Color_val(v) == Dovo_white)
#define Is_gray_val(v) (Color_val(v) == Dovo_gray)
#define Is_blue_val(v) (Color_val(v) == Dovo_blue)
#define Is_black_val(v) (Color_val(v) == Dovo_black)
#define Next_hp(hp) ((BlockHeader*)(hp) + Whsize_hp(hp))
#define Whsize_hp(hp) (Whsize_wosize(Wosize_hp(hp)))

// ---- Fields ----------------------------------------------------------------
#define Op_val(v) ((Value*)(v))
#define Field(v, i) (((Value*)(v))[i])
#define Bp_val(v) ((char*)(v))
#define Byte(v, i) (((char*)(v))[i])
#define Byte_u(v, i) (((unsigned char*)(v))[i])
#define String_val(v) ((char*)(v))
#define Code_val(v) (*(code_t*)(v))

// ---- Tags ------------------------------------------------------------------
#define Lazy_tag 246
#define Closure_tag 247
#define Object_tag 248
#define Infix_tag 249
#define Forward_tag 250
#define No_scan_tag 251
#define Abstract_tag 251
#define String_tag 252
#define Double_tag 253
#define Double_array_tag 254
#define Custom_tag 255

#define Infix_offset_hd(hd) (Bosize_hd(hd))
#define Infix_offset_val(v) Infix_offset_hd(Hd_val(v))
#define Forward_val(v) Field(v, 0)
#define Oid_val(v) Long_val(Field(v, 1))

// ---- Floats ----------------------------------------------------------------
#define Double_wosize 2
static inline double Double_val(Value v) {
  double d;
  memcpy(&d, (const void*)v, sizeof d);
  return d;
}
static inline void Store_double_val(Value v, double d) { memcpy((void*)v, &d, sizeof d); }
static inline double Double_field(Value v, mlsize_t i) {
  double d;
  memcpy(&d, (const char*)v + 8 * i, sizeof d);
  return d;
}
static inline void Store_double_field(Value v, mlsize_t i, double d) {
  memcpy((char*)v + 8 * i, &d, sizeof d);
}

// ---- Atoms -----------------------------------------------------------------
// Word t of the table holds the header of the zero-size block of tag t; the
// atom is the address just after it. The table has one spare word so that
// the atom of tag 255 points inside it.
DOVOextern BlockHeader dovo_atom_table[257];
#define Atom(tag) ((Value)(&dovo_atom_table[(tag) + 1]))

// ---- Strings ---------------------------------------------------------------
DOVOextern mlsize_t dovo_string_length(Value s);
