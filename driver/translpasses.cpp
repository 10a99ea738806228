/*
 * Fills a unit's lambda from its typed structure, in block or stored form, then simplifies, prints
 * or verifies that same field. A translation has to run first, since the other passes work only on
 * the lambda it leaves in the unit. A null lambda means there is nothing to work on, and they then
 * do nothing.
 */
#include "driver/translpasses.h"

#include "bytecomp/lambda_check.h"
#include "bytecomp/printlambda.h"
#include "bytecomp/simplif.h"
#include "bytecomp/translmod.h"
#include "bytecomp/translcore.h"
#include "common/check.h"
#include "utils/clflags.h"
#include "utils/misc.h"

namespace Translpasses {

namespace {

[[noreturn]] void not_yet(const Translcore::Not_yet_translated& e) {
  Misc::fatal_error("the translation of " + e.form + " is not part of the compiler yet");
}

}  // namespace

void translate_block(Pipeline::unit& u) {
  Translmod::init();
  try {
    u.lambda = Translmod::transl_unit(u.modulename, u.typed_structure, u.coercion);
  } catch (const Translcore::Not_yet_translated& e) {
    not_yet(e);
  }
}

// virlaopt has no back end yet: a unit it cannot translate is an error only
// when a dump of the translation is asked for.
void translate_stored(Pipeline::unit& u) {
  Translmod::init();
  try {
    auto [size, t] = Translmod::transl_unit_stored(u.modulename, u.typed_structure, u.coercion);
    u.global_size = size;
    u.lambda = t;
  } catch (const Translcore::Not_yet_translated& e) {
    // Without a dump flag the null lambda makes the later passes skip this unit; global_size keeps
    // its earlier value.
    if (Clflags::dump_rawlambda || Clflags::dump_lambda) not_yet(e);
    u.lambda = nullptr;
  }
}

void simplify(Pipeline::unit& u) {
  if (u.lambda) u.lambda = Simplif::simplify(u.lambda);
}

void print_lambda(Format::formatter& ppf, const Pipeline::unit& u) {
  if (u.lambda) Printlambda::print_lambda(ppf, u.lambda);
}

namespace {

void check(const Pipeline::unit& u, bool simplified) {
  if (!u.lambda) return;
  // A returned message means that the term was rejected.
  if (auto m = Lambda_check::check(u.lambda, {{}, false, simplified}))
    Check::failed(m->c_str(), "Lambda_check::check", __FILE__, __LINE__);
}

}  // namespace

void check_translated(const Pipeline::unit& u) { check(u, false); }
void check_simplified(const Pipeline::unit& u) { check(u, true); }

}  // namespace Translpasses
