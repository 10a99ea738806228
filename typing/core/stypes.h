// The annotation file: the type of every pattern and expression of a unit
// with its source span, written beside the compiled unit as PREFIX.annot
// under "-dtypes", for editors.
//
// How it works. While the typers build the typed tree they record each
// pattern, expression, class and module expression they make (ghost nodes
// excepted), and the structure typer records the span of every structure
// item. When the unit has been typed (or has failed to type) the dump sorts
// the annotations by end offset, inner ones first, keeps only the top-level
// phrases, and prints each pattern or expression annotation as its two
// positions, "type(", the type indented by two spaces, and ")". Type
// variable names restart at each top-level phrase, so a phrase's annotations
// share names. A dump empties both lists, so each file holds one unit.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "parsing/location.h"
#include "typing/core/typedtree.h"

namespace Stypes {

enum class type_info_tag { Ti_pat, Ti_expr, Ti_class, Ti_mod };

struct type_info {
  type_info_tag tag;
  const Typedtree::pattern* pat = nullptr;         // Ti_pat
  const Typedtree::expression* expr = nullptr;     // Ti_expr
  const Typedtree::class_expr* cl = nullptr;       // Ti_class
  const Typedtree::module_expr* mod = nullptr;     // Ti_mod
};
type_info Ti_pat(const Typedtree::pattern* p);
type_info Ti_expr(const Typedtree::expression* e);
type_info Ti_class(const Typedtree::class_expr* c);
type_info Ti_mod(const Typedtree::module_expr* m);

// Under "-dtypes", records an annotation whose location is not a ghost.
void record_annotation(const type_info& ti);
// Under "-dtypes", records the location of a structure item.
void record_phrase(const Location::t& loc);
// Under "-dtypes", writes the file NAME (raising the channel's Sys_error,
// std::system_error, when it cannot be created); otherwise forgets the
// annotations.
void dump_annotations(const std::string& name);
Location::t annotation_location(const type_info& ti);
// The annotations in output order; empties the list.
std::vector<type_info> take_annotations();

// A unit's typing failed and then its annotation file could not be written:
// the typing error is reported first, the file's error after it.
struct Dump_after_error : std::exception {
  std::exception_ptr typing_error;
  std::system_error file_error;
  Dump_after_error(std::exception_ptr t, std::system_error f) : typing_error(std::move(t)), file_error(std::move(f)) {}
  const char* what() const noexcept override { return file_error.what(); }
};

// Runs typing, then writes NAME whether it succeeded or raised. When both
// fail, raises Dump_after_error; when only the file fails, its Sys_error.
template <class F>
auto type_then_dump(const std::string& name, F&& typing) -> decltype(typing()) {
  using R = decltype(typing());
  std::exception_ptr failed;
  auto finish = [&]() {
    if (!failed) return dump_annotations(name);
    try {
      dump_annotations(name);
    } catch (const std::system_error& f) {
      throw Dump_after_error(failed, f);
    }
    std::rethrow_exception(failed);
  };
  if constexpr (std::is_void_v<R>) {
    try {
      typing();
    } catch (...) {
      failed = std::current_exception();
    }
    finish();
  } else {
    std::optional<R> r;
    try {
      r.emplace(typing());
    } catch (...) {
      failed = std::current_exception();
    }
    finish();
    return std::move(*r);
  }
}

// The module's cells, one instance (`cells`) for the process.
struct state {
  std::vector<type_info> annotations;  // oldest first
  std::vector<Location::t> phrases;    // oldest first
  // The file name last quoted for an annotation, and its quoted form.
  Lexing::file_name quoted_file;
  std::string quoted_file_text;
};
extern state cells;

}  // namespace Stypes
