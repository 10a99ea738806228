#include "driver/translpasses.h"

#include "bytecomp/lambda_check.h"
#include "bytecomp/printlambda.h"
#include "bytecomp/simplif.h"
#include "bytecomp/translmod.h"
#include "common/check.h"

namespace Translpasses {

void translate_block(Pipeline::unit& u) {
  Translmod::init();
  u.lambda = Translmod::transl_unit(u.modulename, u.typed_structure, u.coercion);
}

void translate_stored(Pipeline::unit& u) {
  Translmod::init();
  auto [size, t] = Translmod::transl_unit_stored(u.modulename, u.typed_structure, u.coercion);
  u.global_size = size;
  u.lambda = t;
}

void simplify(Pipeline::unit& u) { u.lambda = Simplif::simplify(u.lambda); }

void print_lambda(Format::formatter& ppf, const Pipeline::unit& u) { Printlambda::print_lambda(ppf, u.lambda); }

namespace {

void check(const Pipeline::unit& u, bool simplified) {
  if (auto m = Lambda_check::check(u.lambda, {{}, false, simplified}))
    Check::failed(m->c_str(), "Lambda_check::check", __FILE__, __LINE__);
}

}  // namespace

void check_translated(const Pipeline::unit& u) { check(u, false); }
void check_simplified(const Pipeline::unit& u) { check(u, true); }

}  // namespace Translpasses
