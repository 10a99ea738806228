// Operations on module types shared by module typing, module inclusion and
// the translation of modules: expanding a module type name, strengthening
// (abstract types made equal to those of a known module), the supertype that
// no longer mentions a module identifier, enrichment of abstract types with
// the manifests of the types they were taken from, the run-time slots of a
// module's types, and purity (a signature needing no code of its own).
//
// Module types are immutable values: every operation builds new module types
// and shares what it leaves unchanged. The type nodes these operations create
// are generic constructor applications.
#pragma once

#include <vector>

#include "typing/env/env.h"
#include "typing/types/types.h"

namespace Mtype {

using namespace Types;

// The position of the module type being processed in nondep_module_supertype.
enum class variance { Co, Contra, Strict };

// The head name expanded as far as the environment knows it; never fails.
const module_type* expand_module_type_path(Env::env env, const module_type* m);
// A copy with fresh identifiers.
const module_type* freshen_module_type(const module_type* m);
const module_type* strengthen_module_type(Env::env env, const module_type* m, const Path::t* p);
signature strengthen_signature(Env::env env, const signature& items, const Path::t* p);
// A supertype not mentioning MID; Not_found when MID cannot be eliminated
// (the input's types are left unchanged).
const module_type* nondep_module_supertype(Env::env env, const Ident::t* mid,
                                           const module_type* m);
bool module_type_is_pure(Env::env env, const module_type* m);
bool signature_is_pure(Env::env env, const signature& items);
const module_type* enrich_module_type(Env::env env, const Path::t* p, const module_type* m);
const type_declaration* enrich_type_declaration(Env::env env, const Path::t* p,
                                                const type_declaration* decl);
// The path of every type declared in the module and its submodules, in
// signature order and depth first, each Pdot carrying the type's slot in its
// enclosing module's block.
std::vector<const Path::t*> type_value_positions(Env::env env, const Path::t* p,
                                                 const module_type* m);

}  // namespace Mtype
