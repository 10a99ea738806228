// Syntax errors: the exception the parser entry points raise and its printer.
#pragma once

#include <exception>
#include <string>

#include "parsing/location.h"

namespace Format {
class formatter;
}

namespace Syntaxerr {

struct error {
  enum class Tag : uint8_t { Unclosed, Other };
  Tag tag;
  // Unclosed: the opening bracket or keyword and where the closing one was
  // expected. Other: loc is where the error was detected.
  Location::t loc;
  std::string opening;
  Location::t closing_loc;
  std::string closing;

  static error unclosed(Location::t oloc, std::string opening, Location::t cloc, std::string closing) {
    return error{Tag::Unclosed, std::move(oloc), std::move(opening), std::move(cloc), std::move(closing)};
  }
  static error other(Location::t loc) { return error{Tag::Other, std::move(loc), {}, {}, {}}; }
};

struct Error : std::exception {
  error err;
  explicit Error(error e) : err(std::move(e)) {}
  const char* what() const noexcept override { return "Syntaxerr.Error"; }
};

// Raised by grammar actions to abandon a phrase; never leaves Parse.
struct Escape_error : std::exception {
  const char* what() const noexcept override { return "Syntaxerr.Escape_error"; }
};

void print_error(Format::formatter& ppf, const error& err);

}  // namespace Syntaxerr
