/*
 * Lets C++ tests call the stubs and look at what they raise. init registers the exception under
 * its name, and must come before a stub that may raise it; run then takes the raised exception
 * apart into plain strings that need no roots. The builders make lists and arrays in the runtime's
 * heap, rooting what they hold across each allocation, and return values that the caller has to
 * root. Scratch ties a temporary directory to a C++ scope.
 */
#include "tests/unit/unix/support.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <deque>
#include <vector>

#include "runtime/dovo/callback.h"

namespace UnixTest {

namespace {

// Indexed by constructor number, so the order must match that of the error type: 0 gives E2BIG, 3
// EBADF, 20 ENOENT.
const char* const error_names[UNIX_ERROR_COUNT] = {
    "E2BIG",        "EACCES",       "EAGAIN",        "EBADF",          "EBUSY",
    "ECHILD",       "EDEADLK",      "EDOM",          "EEXIST",         "EFAULT",
    "EFBIG",        "EINTR",        "EINVAL",        "EIO",            "EISDIR",
    "EMFILE",       "EMLINK",       "ENAMETOOLONG",  "ENFILE",         "ENODEV",
    "ENOENT",       "ENOEXEC",      "ENOLCK",        "ENOMEM",         "ENOSPC",
    "ENOSYS",       "ENOTDIR",      "ENOTEMPTY",     "ENOTTY",         "ENXIO",
    "EPERM",        "EPIPE",        "ERANGE",        "EROFS",          "ESPIPE",
    "ESRCH",        "EXDEV",        "EWOULDBLOCK",   "EINPROGRESS",    "EALREADY",
    "ENOTSOCK",     "EDESTADDRREQ", "EMSGSIZE",      "EPROTOTYPE",     "ENOPROTOOPT",
    "EPROTONOSUPPORT", "ESOCKTNOSUPPORT", "EOPNOTSUPP", "EPFNOSUPPORT", "EAFNOSUPPORT",
    "EADDRINUSE",   "EADDRNOTAVAIL", "ENETDOWN",     "ENETUNREACH",    "ENETRESET",
    "ECONNABORTED", "ECONNRESET",   "ENOBUFS",       "EISCONN",        "ENOTCONN",
    "ESHUTDOWN",    "ETOOMANYREFS", "ETIMEDOUT",     "ECONNREFUSED",   "EHOSTDOWN",
    "EHOSTUNREACH", "ELOOP",        "EOVERFLOW"};

}  // namespace

void init() {
  PrimsTest::init();
  // Each test's SetUp calls init, but the name is registered once per process.
  static bool registered = false;
  if (registered) return;
  registered = true;
  Root name(str("Unix.Unix_error"));
  Root text(str("Unix.Unix_error"));
  Value block = dovo_alloc_small(1, 0);
  Field(block, 0) = text;
  Root id(block);
  dovo_register_named_value(name, id);
}

std::string error_name(Value err) {
  // An immediate value is a constant constructor; a block carries an unlisted system error number
  // in field 0.
  if (Is_long(err)) return error_names[Int_val(err)];
  return "EUNKNOWNERR " + std::to_string(Int_val(Field(err, 0)));
}

Outcome run(Value (*fn)(void*), void* ctx) {
  PrimsTest::Outcome o = PrimsTest::run(fn, ctx);
  Outcome r;
  r.result = o.result;
  r.exn = o.exn;
  if (!o.raised()) return r;
  // Read straight after the run, before another raise can replace it. Fields 1 to 3 hold the
  // error, the command and the argument.
  Value exn = dovo_exn_bucket;
  if (r.exn == "Unix.Unix_error") {
    r.error = error_name(Field(exn, 1));
    r.cmd = of_str(Field(exn, 2));
    r.arg = of_str(Field(exn, 3));
  } else {
    r.arg = o.arg;
  }
  return r;
}

Value list(std::initializer_list<Value> items) {
  // The items stay roots while the cells are allocated.
  std::deque<Root> roots;
  // A deque growing at its end does not move its elements, so each Root stays where it was built.
  for (Value v : items) roots.emplace_back(v);
  Root l(Val_emptylist);
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
    Value cell = dovo_alloc_small(2, 0);
    Field(cell, 0) = it->v;
    Field(cell, 1) = l;
    l = cell;
  }
  return l;
}

Value string_array(std::initializer_list<std::string> items) {
  Root a(dovo_alloc(items.size(), 0));
  mlsize_t i = 0;
  for (const auto& s : items) {
    // The string is made first, in its own statement: it may trigger a collection, and the field's
    // address must be taken after that.
    Value v = str(s);
    dovo_modify(&Field(a.v, i++), v);
  }
  return a;
}

Value flags(std::initializer_list<int> constructors) {
  Root l(Val_emptylist);
  std::vector<int> v(constructors);
  for (auto it = v.rbegin(); it != v.rend(); ++it) {
    Value cell = dovo_alloc_small(2, 0);
    Field(cell, 0) = Val_int(*it);
    Field(cell, 1) = l;
    l = cell;
  }
  return l;
}

Scratch::Scratch() {
  const char* base = getenv("TEST_TMPDIR");
  std::string tmpl = std::string(base ? base : "/tmp") + "/unixXXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  // mkdtemp writes the chosen name over the X's, hence the writable, zero-ended buffer. On failure
  // dir stays empty and the destructor removes nothing.
  if (mkdtemp(buf.data()) != nullptr) dir = buf.data();
}

Scratch::~Scratch() {
  if (!dir.empty()) (void)!system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace UnixTest
