// Marshalling: writing a value and what it reaches as marshalled data, and
// reading it back. The byte format is common/marshal_format.h; the
// compilers' codec in utils/ reads and writes the same bytes.
#pragma once

#include <stdint.h>

#include "runtime/dovo/io.h"
#include "runtime/dovo/mlvalues.h"

DOVO_BEGIN_DECLS

// The loaded bytecode and its digest (code pointers are marshalled as
// offsets into it, checked against the digest when read back).
extern code_t dovo_start_code;
extern asize_t dovo_code_size;
extern unsigned char dovo_code_md5[16];

// Writing.
void dovo_output_val(Channel* ch, Value v, Value flags);
Value dovo_output_value(Value vchan, Value v, Value flags);
Value dovo_output_value_to_string(Value v, Value flags);
Value dovo_output_value_to_buffer(Value buf, Value ofs, Value len, Value v, Value flags);
void dovo_output_value_to_malloc(Value v, Value flags, char** buf, intnat* len);
intnat dovo_output_value_to_block(Value v, Value flags, char* data, intnat len);

void dovo_serialize_int_1(int i);
void dovo_serialize_int_2(int i);
void dovo_serialize_int_4(int32_t i);
void dovo_serialize_int_8(int64_t i);
void dovo_serialize_float_4(float f);
void dovo_serialize_float_8(double f);
void dovo_serialize_block_1(const void* data, intnat len);
void dovo_serialize_block_2(const void* data, intnat len);
void dovo_serialize_block_4(const void* data, intnat len);
void dovo_serialize_block_8(const void* data, intnat len);
void dovo_serialize_block_float_8(const void* data, intnat len);

// Reading.
Value dovo_unmarshal_channel(Channel* ch);
#define dovo_input_val dovo_unmarshal_channel
Value dovo_input_value(Value vchan);
Value dovo_input_val_from_string(Value str, intnat ofs);
Value dovo_input_value_from_string(Value str, Value ofs);
Value dovo_marshal_data_size(Value buff, Value ofs);
Value dovo_input_value_from_malloc(char* data, intnat ofs);
Value dovo_input_value_from_block(char* data, intnat len);

int dovo_deserialize_uint_1(void);
int dovo_deserialize_sint_1(void);
int dovo_deserialize_uint_2(void);
int dovo_deserialize_sint_2(void);
uint32_t dovo_deserialize_uint_4(void);
int32_t dovo_deserialize_sint_4(void);
uint64_t dovo_deserialize_uint_8(void);
int64_t dovo_deserialize_sint_8(void);
float dovo_deserialize_float_4(void);
double dovo_deserialize_float_8(void);
void dovo_deserialize_block_1(void* data, intnat len);
void dovo_deserialize_block_2(void* data, intnat len);
void dovo_deserialize_block_4(void* data, intnat len);
void dovo_deserialize_block_8(void* data, intnat len);
void dovo_deserialize_block_float_8(void* data, intnat len);
[[noreturn]] void dovo_deserialize_error(const char* msg);

DOVO_END_DECLS
