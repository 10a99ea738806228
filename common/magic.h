/* The magic numbers of the files the tool-chain writes and reads: twelve
   characters, "Dovo1999", the kind letter and the format version. One list
   for the compilers, the runtime and the tools; plain C so that every program
   can include it. */
#ifndef VIRLA_COMMON_MAGIC_H
#define VIRLA_COMMON_MAGIC_H

#define VIRLA_MAGIC_LENGTH 12
#define VIRLA_EXEC_MAGIC "Dovo1999X008"     /* bytecode executables */
#define VIRLA_ZVI_MAGIC "Dovo1999I010"      /* compiled interfaces */
#define VIRLA_ZVO_MAGIC "Dovo1999O006"      /* bytecode objects */
#define VIRLA_ZVA_MAGIC "Dovo1999A007"      /* bytecode libraries */
#define VIRLA_ZVX_MAGIC "Dovo1999Y011"      /* native unit descriptions */
#define VIRLA_ZVXA_MAGIC "Dovo1999Z010"     /* native libraries */
#define VIRLA_AST_INTF_MAGIC "Dovo1999N010" /* marshalled interface trees */
#define VIRLA_AST_IMPL_MAGIC "Dovo1999M011" /* marshalled implementation trees */

#endif
