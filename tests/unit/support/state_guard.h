// Scope guards for tests. A test changes the compiler's settings or typing
// state only inside one of these: the guard copies the cells of every module
// concerned when it is made and puts them back when it goes out of scope, so
// a failed assertion or an exception leaves nothing behind for the next test
// (the unit tests run in a shuffled order).
//
// Settings_guard: every Clflags cell, the load path and the source suffixes
// of Config, the warning letters and count, the current input name. Typing_state_guard: the settings and the
// cells of Ident (stamps), Btype (save lists, memo list, undo log, snapshot
// id), Ctype (levels, hooks, the last environment expanded in, the unifier's
// and subtyping's cells), Subst and Env (current unit, interface cache,
// digest table, hooks); it empties every abbreviation memo, since the memos
// live in cells of the nodes and the restored stamps give the next test's
// identifiers the same paths. Node ids keep growing: ids are unique for the
// whole process, so nodes made in one test never meet another test's under
// the same id.
#pragma once

#include <string>
#include <vector>

#include "parsing/location.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/warnings.h"

namespace test_support {

class Settings_guard {
 public:
  Settings_guard()
      : clflags_(Clflags::cells),
        load_path_(Config::load_path),
        interface_suffix_(Config::interface_suffix),
        implementation_suffix_(Config::implementation_suffix),
        warnings_(Warnings::cells),
        input_name_(Location::input_name) {}
  ~Settings_guard() {
    Clflags::cells = clflags_;
    Config::load_path = load_path_;
    Config::interface_suffix = interface_suffix_;
    Config::implementation_suffix = implementation_suffix_;
    Warnings::cells = warnings_;
    Location::input_name = input_name_;
  }
  Settings_guard(const Settings_guard&) = delete;
  Settings_guard& operator=(const Settings_guard&) = delete;

 private:
  Clflags::state clflags_;
  std::vector<std::string> load_path_;
  std::string interface_suffix_, implementation_suffix_;
  Warnings::state warnings_;
  std::string input_name_;
};

}  // namespace test_support
