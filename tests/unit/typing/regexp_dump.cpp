// Reads literals, one a line in hexadecimal, from the file named on the
// command line, and prints for each its tokens, its analysis and its
// pattern text, or the error of lexing or analysing it, as the library's
// Regexp gives them in tests/regexpdiff/dump.ml.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "typing/core/regexp.h"

namespace {

using Regexp::charclass;
using Regexp::token;
using K = token::kind;
using CK = charclass::kind;

std::string text(const std::string& s) {
  std::string r = "\"";
  for (unsigned char c : s) {
    if (c >= ' ' && c <= '~' && c != '"' && c != '\\') {
      r += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      r += buf;
    }
  }
  return r + "\"";
}
std::string chr(char c) { return text(std::string(1, c)); }
std::string sign(bool b) { return b ? "+" : "-"; }

template <class T, class F>
std::string list(const T& xs, F f) {
  std::string r = "[";
  bool first = true;
  for (const auto& x : xs) {
    if (!first) r += ' ';
    first = false;
    r += f(x);
  }
  return r + "]";
}

std::string tok(const token& t);
std::string toks(const std::vector<token>& ts) { return list(ts, tok); }
std::string opt(const token& t) { return t.flag ? text(t.text) : "-"; }

std::string member(const charclass& m) {
  switch (m.k) {
    case CK::ClassChar: return "c(" + tok(m.ends[0]) + ")";
    case CK::ClassPOSIX: return "p" + sign(m.positive) + text(m.text);
    case CK::ClassRange: return "r(" + tok(m.ends[0]) + " " + tok(m.ends[1]) + ")";
    case CK::ClassQuoted: return "q" + text(m.text);
  }
  return "?";
}

std::string tok(const token& t) {
  switch (t.k) {
    case K::MetaChar: return "M" + chr(t.c);
    case K::Group: return "G" + opt(t) + toks(t.body);
    case K::Escaped: return "E" + text(t.text);
    case K::Quoted: return "Q" + text(t.text);
    case K::Quantifier:
      return "R" + sign(t.flag) + std::to_string(t.min) + "," + std::to_string(t.max) + "(" + tok(t.body[0]) + ")";
    case K::Char: return "C" + chr(t.c);
    case K::CharClass: return "K" + sign(t.flag) + list(t.members, member);
    case K::Comment: return "Co" + text(t.text);
    case K::Modifier: return "Mo" + text(t.text);
    case K::Cluster: return "Cl" + text(t.text) + toks(t.body);
    case K::LookAhead: return "LA" + sign(t.flag) + toks(t.body);
    case K::LookBehind: return "LB" + sign(t.flag) + toks(t.body);
    case K::Independent: return "I" + toks(t.body);
    case K::PBackRef: return "PB" + text(t.text);
    case K::Recursive: return "Re" + opt(t);
    case K::CallOut: return "CO" + std::to_string(t.number);
    case K::CallOutByName: return "CN" + text(t.text);
  }
  return "?";
}

std::string pair(const std::pair<std::string, int>& p) { return text(p.first) + "=" + std::to_string(p.second); }

std::string dump(const std::string& s) {
  try {
    auto ts = Regexp::tokens_of_string(s);
    auto t = Regexp::typ_of_tokens(ts);
    return toks(ts) + " | " + std::to_string(t.num_of_groups) + " " + list(t.named_groups, pair) + " " +
           list(t.callouts, [](int n) { return std::to_string(n); }) + " " + list(t.named_callouts, pair) +
           " | " + text(Regexp::pattern_of_tokens(t, ts));
  } catch (const Regexp::error& e) {
    using EK = Regexp::error::kind;
    switch (e.k) {
      case EK::Error: return "Error " + std::to_string(e.start) + " " + std::to_string(e.end) + " " + text(e.arg);
      case EK::Double_defined_group: return "Double_defined_group " + text(e.arg);
      case EK::Too_many_callouts: return "Too_many_callouts";
      case EK::Failure: return "Failure " + text(e.arg);
    }
    return "?";
  }
}

std::string unhex(const std::string& h) {
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::string s;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) s += static_cast<char>(16 * digit(h[i]) + digit(h[i + 1]));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: regexp_dump FILE\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "regexp_dump: cannot open %s\n", argv[1]);
    return 2;
  }
  std::string line;
  while (std::getline(in, line)) std::cout << dump(unhex(line)) << '\n';
  return 0;
}
