// Compaction of the major heap by pointer inversion.
#pragma once

#include "runtime/dovo/mlvalues.h"

DOVO_BEGIN_DECLS

extern uintnat dovo_percent_max;
extern intnat dovo_stat_compactions;

void dovo_compact(void);
void dovo_compact_if_needed(void);
void dovo_init_compact_allocate(void);

DOVO_END_DECLS
