// The raw printer of the type graph, for debugging: every node with its id,
// level and description, links and cells included. A node already printed
// in this call shows as "{id=N}" alone, so cyclic graphs print finitely.
#include <string>

#include "typing/print/printtyp.h"
#include "utils/format.h"

namespace Printtyp {

using Format::formatter;

namespace {

// Nodes already printed in the current print_raw_type call, in order of first visit. raw_type
// alone adds to it, after following links, so it holds the nodes at the end of link chains and not
// the links skipped on the way.
std::vector<type_expr*> raw_visited;

// Compares by address, not by structure: two distinct nodes with equal contents are not a repeat.
bool seen(const std::vector<const void*>& v, const void* p) {
  for (const void* q : v)
    if (q == p) return true;
  return false;
}

// Follows links while their target is not yet on this chain.
type_expr* safe_repr(type_expr* t) {
  std::vector<const void*> v;
  // For a chain A -> B -> A the loop records B, then A, and stops back at A because its target B
  // is already recorded. The result can therefore still be a Tlink, but only when the links form a
  // loop.
  while (t->desc->tag() == desc_tag::Tlink && !seen(v, t->desc->t1())) {
    v.push_back(t->desc->t1());
    t = t->desc->t1();
  }
  return t;
}

// Names the end of a chain of kind variables. A filled cell is followed, an empty one ends the
// walk as "Fvar None", and a kind reached twice gives "Fvar loop" instead of an endless walk.
const char* safe_kind_repr(const field_kind* k) {
  std::vector<const void*> v;
  for (;;) {
    switch (k->tag) {
      case field_kind_tag::Fpresent: return "Fpresent";
      case field_kind_tag::Fabsent: return "Fabsent";
      case field_kind_tag::Fvar:
        if (!k->cell->contents) return "Fvar None";
        if (seen(v, k->cell->contents)) return "Fvar loop";
        v.push_back(k->cell->contents);
        k = k->cell->contents;
        continue;
    }
  }
}

// Same walk for commutation flags, but it remembers the cells rather than their contents, so a
// loop is noticed when a cell comes round again.
const char* safe_commu_repr(const commutable* c) {
  std::vector<const void*> v;
  for (;;) {
    switch (c->tag) {
      case commutable_tag::Cok: return "Cok";
      case commutable_tag::Cunknown: return "Cunknown";
      case commutable_tag::Clink:
        if (seen(v, c->cell)) return "Clink loop";
        v.push_back(c->cell);
        c = c->cell->contents;
        continue;
    }
  }
}

// Declared ahead because the helpers below and raw_type call each other through the graph.
void raw_type(formatter& ppf, type_expr* const& ty);

// Prints elements as "[a;b;c]" with a possible line break after each semicolon. The empty list
// must return early, since the general case reads l[0].
template <class L, class F>
void raw_list(formatter& ppf, F&& pr, const L& l) {
  if (l.empty()) {
    Format::fprintf(ppf, "[]");
    return;
  }
  // Starts at 1 because the first element is printed on its own, without a separator before it.
  auto rest = [&](formatter& f) {
    for (std::size_t i = 1; i < l.size(); ++i) Format::fprintf(f, ";@,%a", pr, l[i]);
  };
  Format::fprintf(ppf, "@[<1>[%a%t]@]", pr, l[0], rest);
}

void raw_type_list(formatter& ppf, const type_list& l) { raw_list(ppf, raw_type, l); }

void raw_path(formatter& ppf, const Path::t* const& p) { print_path(ppf, p); }

void raw_field(formatter& ppf, const row_field* const& f) {
  switch (f->tag) {
    case row_field_tag::Rpresent:
      if (!f->arg) {
        Format::fprintf(ppf, "Rpresent None");
        return;
      }
      Format::fprintf(ppf, "@[<1>Rpresent(Some@,%a)@]", raw_type, f->arg);
      return;
    case row_field_tag::Reither: {
      // The cell of a Reither may hold a further field, printed recursively in parentheses. With
      // an empty cell, a constant tag without arguments comes out as "Reither(true,[],false,ref
      // None)".
      auto link = [&](formatter& p) {
        if (!f->cell->contents) {
          Format::fprintf(p, " None");
          return;
        }
        Format::fprintf(p, "@,@[<1>(%a)@]", raw_field, f->cell->contents);
      };
      Format::fprintf(ppf, "@[<hov1>Reither(%b,@,%a,@,%b,@,@[<1>ref%t@])@]", f->constant,
                      raw_type_list, f->args, f->matching, link);
      return;
    }
    case row_field_tag::Rabsent: Format::fprintf(ppf, "Rabsent"); return;
  }
}

// A null name prints as None. With in_ref the text follows the word "ref" directly, so it brings
// its own space or parentheses: "ref None" or "ref(Some(...))", against plain "None" or
// "Some(...)".
void raw_name(formatter& ppf, const type_name* n, bool in_ref) {
  if (!n) {
    Format::fprintf(ppf, in_ref ? " None" : "None");
    return;
  }
  Format::fprintf(ppf, in_ref ? "(Some(@,%a,@,%a))" : "Some(@,%a,@,%a)", raw_path, n->path,
                  raw_type_list, n->args);
}

// Lists the paths of the memoised abbreviations from the head on, going through Mlink cells, which
// add no entry. The types stored with them are not shown.
void raw_memo_paths(formatter& ppf, const abbrev_memo* m) {
  std::vector<const Path::t*> paths;
  for (;;) {
    if (m->tag == memo_tag::Mnil) break;
    if (m->tag == memo_tag::Mlink) {
      m = m->link->contents;
      continue;
    }
    paths.push_back(m->path);
    m = m->rest;
  }
  raw_list(ppf, raw_path, paths);
}

// Shows the row as stored, with no call to row_representative: whatever row_more leads to is
// printed nested under "row_more=" and its fields are not merged into this list.
void raw_variant(formatter& ppf, const row_desc* row) {
  auto field = [](formatter& p, const std::pair<label, const row_field*>& f) {
    Format::fprintf(p, "@[%s,@ %a@]", f.first, raw_field, f.second);
  };
  auto fields = [&](formatter& p, const row_field_list& l) { raw_list(p, field, l); };
  auto name = [&](formatter& p) { raw_name(p, row->row_name, false); };
  Format::fprintf(ppf, "@[<hov1>{@[%s@,%a;@]@ @[%s@,%a;@]@ %s%b;@ %s%b;@ @[<1>%s%t@]}@]",
                  "row_fields=", fields, row->row_fields, "row_more=", raw_type, row->row_more,
                  "row_closed=", row->row_closed, "row_fixed=", row->row_fixed, "row_name=", name);
}

void raw_konst(formatter& ppf, const konstraint& k) {
  auto elem = [](formatter& p, const konst_elem& e) {
    // A null kdepend is a legal state and must be tested here, because raw_type dereferences its
    // argument.
    auto dep = [&](formatter& q) {
      if (!e.kdepend) {
        Format::fprintf(q, "None");
        return;
      }
      Format::fprintf(q, "Some (@[%a@])", raw_type, e.kdepend);
    };
    Format::fprintf(p, "@[<hov1>{@[%s@,%a;@]@ @[%s@,%t;@]@}@]", "ktype=", raw_type, e.ktype,
                    "kdepend=", dep);
  };
  raw_list(ppf, elem, k);
}

// Prints one description and sends each child back through raw_type. The caller has already
// recorded the node, so a child that leads back to it prints as its id.
void raw_type_desc(formatter& ppf, const type_desc* const& d) {
  switch (d->tag()) {
    case desc_tag::Tvar: Format::fprintf(ppf, "Tvar"); return;
    case desc_tag::Tnil: Format::fprintf(ppf, "Tnil"); return;
    case desc_tag::Tunivar: Format::fprintf(ppf, "Tunivar"); return;
    case desc_tag::Tarrow:
      Format::fprintf(ppf, "@[<hov1>Tarrow(%s,@,%a,@,%a,@,%s)@]", d->name(), raw_type, d->t1(),
                      raw_type, d->t2(), safe_commu_repr(d->commu()));
      return;
    case desc_tag::Ttuple: Format::fprintf(ppf, "@[<1>Ttuple@,%a@]", raw_type_list, d->args()); return;
    case desc_tag::Tconstr: {
      auto memo = [&](formatter& p) { raw_memo_paths(p, d->memo()->contents); };
      Format::fprintf(ppf, "@[<hov1>Tconstr(@,%a,@,%a,@,%t)@]", raw_path, d->path(), raw_type_list,
                      d->args(), memo);
      return;
    }
    case desc_tag::Tobject: {
      // Passes in_ref as true because the format below writes "ref" right before the name.
      auto name = [&](formatter& p) { raw_name(p, d->oname()->contents, true); };
      Format::fprintf(ppf, "@[<hov1>Tobject(@,%a,@,@[<1>ref%t@])@]", raw_type, d->t1(), name);
      return;
    }
    case desc_tag::Tfield:
      // The break "@;<0 -1>" cancels the box's indentation of 1, so when the line breaks there,
      // the rest of the field chain starts under the "T" of Tfield.
      Format::fprintf(ppf, "@[<hov1>Tfield(@,%s,@,%s,@,%a,@;<0 -1>%a)@]", d->name(),
                      safe_kind_repr(d->kind()), raw_type, d->t1(), raw_type, d->t2());
      return;
    // Reached only for links that form a loop, since safe_repr has followed all others.
    case desc_tag::Tlink: Format::fprintf(ppf, "@[<1>Tlink@,%a@]", raw_type, d->t1()); return;
    // safe_repr does not follow Tsubst, so such a node appears with its own id and level.
    case desc_tag::Tsubst: Format::fprintf(ppf, "@[<1>Tsubst@,%a@]", raw_type, d->t1()); return;
    case desc_tag::Tvariant: raw_variant(ppf, d->row()); return;
    case desc_tag::Tpoly:
      Format::fprintf(ppf, "@[<hov1>Tpoly(@,%a,@,%a)@]", raw_type, d->t1(), raw_type_list, d->args());
      return;
    case desc_tag::Tkonst:
      Format::fprintf(ppf, "@[<hov1>Tkonst(@,%a,@,%a)@]", raw_konst, *d->konst(), raw_type, d->t1());
      return;
    case desc_tag::Toverload:
      // The overload's outer box is closed here, with its record.
      Format::fprintf(ppf, "@[<1>Toverload @[<hov1>{@[%s@,%a;@]@ @[%s@,%a@]}@]@]", "over_aunif=",
                      raw_type, d->over()->over_aunif, "over_cases=", raw_type_list,
                      d->over()->over_cases);
      return;
    case desc_tag::Tpath: Format::fprintf(ppf, "@[<hov1>Tpath %a@]", raw_path, d->path()); return;
  }
}

// Follows links before looking the node up, so two different links to one node count as the same
// node.
void raw_type(formatter& ppf, type_expr* const& ty0) {
  type_expr* ty = safe_repr(ty0);
  for (type_expr* v : raw_visited)
    if (v == ty) {
      Format::fprintf(ppf, "{id=%d}", ty->id);
      return;
    }
  // Must come before the description is printed, or a cycle would recurse without end. A tuple
  // with id 5 and level 1 that contains only itself prints as
  // "{id=5;level=1;desc=Ttuple[{id=5}]}".
  raw_visited.push_back(ty);
  Format::fprintf(ppf, "@[<1>{id=%d;level=%d;desc=@,%a}@]", ty->id, ty->level, raw_type_desc,
                  ty->desc);
}

}  // namespace

void print_raw_type(formatter& ppf, type_expr* ty) {
  // Clearing at the start matters too: an earlier call left by an exception skips the clear at the
  // end, and its nodes would then print here as bare ids.
  raw_visited.clear();
  raw_type(ppf, ty);
  raw_visited.clear();
}

}  // namespace Printtyp
