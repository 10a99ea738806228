// The lexer reads a literal with longest-match rules written as recursive
// descent: at each position the forms that may start there are tried from
// the longest, so that the first match is the one the rule tables give.
#include "typing/core/regexp.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace Regexp {

// Turns the text of a regular-expression literal into a token tree, derives group and callout
// numbers from that tree, and writes the tree back as pattern text. The lexer moves one cursor
// over the text, recursing for each parenthesised body, and throws an error carrying offsets at
// the first construct it cannot read. The analysis then walks the finished tokens, so its own
// errors have no offsets. The printer needs both the tokens and their analysis, because callouts
// written by name come out as the numbers the analysis gave them. Callers therefore lex first,
// analyse second and print last, with the same token list in the last two steps.
error::error(kind k, int start, int end, std::string arg)
    : std::runtime_error(arg), k(k), start(start), end(end), arg(std::move(arg)) {}

namespace {

using K = token::kind;
using CK = charclass::kind;

constexpr std::array<const char*, 14> posix_names = {
    "alpha", "alnum", "ascii", "blank", "cntrl", "digit", "graph",
    "lower", "print", "punct", "space", "upper", "word",  "xdigit",
};

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// The cast matters: std::isalnum is undefined for negative values, which a plain char can hold for
// bytes above 127.
bool is_word(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool is_flag(char c) { return c == 'i' || c == 'm' || c == 's' || c == 'x'; }

class lexer {
 public:
  // Only a reference to the text is kept, so the string must outlive the lexer. Tokens hold their
  // own copies of what they need.
  explicit lexer(const std::string& s) : s_(s), n_(static_cast<int>(s.size())) {}

  std::vector<token> whole() {
    std::vector<token> ts = sequence();
    // sequence() stops only at the end of the text or at a ")". Group bodies consume their own
    // ")", so one left over here closes nothing.
    if (p_ < n_) fail(p_, p_ + 1, std::string("Unmatched ") + s_[p_]);
    return ts;
  }

 private:
  const std::string& s_;
  int n_;
  int p_ = 0;
  int depth_ = 0;
  static constexpr int max_depth = 1000;

  [[noreturn]] static void fail(int start, int end, std::string msg) {
    throw error(error::kind::Error, start, end, std::move(msg));
  }
  // Reading past the end yields a NUL, which lets callers look ahead without bounds checks. A
  // literal may itself contain a NUL, so code that accepts nearly any character must also ask
  // has().
  char at(int i) const { return i < n_ ? s_[i] : '\0'; }
  bool has(int i) const { return i < n_; }
  bool looking_at(int i, const char* lit) const { return s_.compare(i, std::char_traits<char>::length(lit), lit) == 0; }

  // The end of the word that starts at I with a character FIRST accepts, or -1.
  template <class First>
  int word_end(int i, First first) const {
    if (!has(i) || !first(s_[i])) return -1;
    ++i;
    while (has(i) && is_word(s_[i])) ++i;
    return i;
  }
  int name_end(int i) const { return word_end(i, is_lower); }
  int digits_end(int i) const {
    int j = i;
    while (has(j) && is_digit(s_[j])) ++j;
    return j;
  }
  // Flags: [imsx]* ("-" [imsx]*)?
  int flags_end(int i) const {
    while (has(i) && is_flag(s_[i])) ++i;
    if (at(i) == '-') {
      ++i;
      while (has(i) && is_flag(s_[i])) ++i;
    }
    return i;
  }

  // Expects only digits in [start, end). The limit is tested after each digit, so v cannot
  // overflow however long the number is: 1073741823 passes and 1073741824 throws.
  int to_int(int start, int end) const {
    long long v = 0;
    for (int i = start; i < end; ++i) {
      v = v * 10 + (s_[i] - '0');
      if (v > max_int) throw error(error::kind::Failure, start, end, "int_of_string");
    }
    return static_cast<int>(v);
  }

  // The end of the escape that starts at I (after a backslash), or -1.
  int escape_end(int i) const {
    if (!has(i)) return -1;
    char c = s_[i];
    if (is_digit(c)) {
      // Takes at most three digits in all, so "\1234" is the escape "123" followed by the
      // character "4".
      int j = i + 1;
      while (j < i + 3 && is_digit(at(j))) ++j;
      return j;
    }
    if (c == 'x') {
      if (at(i + 1) == '{') {
        int j = i + 2;
        while (has(j) && is_hex(s_[j])) ++j;
        if (at(j) == '}') return j + 1;
      }
      // Reached also when a "{" has no matching "}" after hex digits. "\x41" takes both digits,
      // "\x4g" takes one, and "\x{4g" takes only the "x", leaving "{" to be read as an ordinary
      // character.
      if (has(i + 1) && is_hex(s_[i + 1])) return has(i + 2) && is_hex(s_[i + 2]) ? i + 3 : i + 2;
      return i + 1;
    }
    if (c == 'c') return has(i + 1) && s_[i + 1] != '/' && s_[i + 1] != '\\' ? i + 2 : i + 1;
    if (c == 'p' || c == 'P') {
      if (at(i + 1) == '{') {
        int j = i + 2;
        while (has(j) && s_[j] != '}') ++j;
        // The braces must hold something: "\p{L}" is one escape, while "\p{}" stops after the "p"
        // because the one-letter form below refuses "{".
        if (j > i + 2 && at(j) == '}') return j + 1;
      }
      char d = at(i + 1);
      return has(i + 1) && d != '/' && d != '\\' && d != '{' ? i + 2 : i + 1;
    }
    if (c == 'N') {
      if (at(i + 1) == '{') {
        int j = i + 2;
        while (has(j) && s_[j] != '}') ++j;
        if (at(j) == '}') return j + 1;
      }
      return i + 1;
    }
    // An escaped backslash followed by p, P or c, another backslash and one more character forms a
    // single token. For the text \\p\d the end is I + 4, so the token's text is \p\d and the
    // printer restores it by adding the leading backslash.
    if (c == '\\' && (looking_at(i + 1, "p\\") || looking_at(i + 1, "P\\") || looking_at(i + 1, "c\\")) &&
        has(i + 3))
      return i + 4;
    return i + 1;
  }

  static token make(K k) {
    token t;
    t.k = k;
    return t;
  }
  static token of_char(K k, char c) {
    token t = make(k);
    t.c = c;
    return t;
  }
  static token of_text(K k, std::string text) {
    token t = make(k);
    t.text = std::move(text);
    return t;
  }
  std::string slice(int a, int b) const { return s_.substr(a, b - a); }

  // "\Q" ... "\E" from P (after "\Q"); returns the quoted text.
  std::string quoted() {
    // Without a closing "\E" the quotation runs to the end of the text. The cursor skips the two
    // characters of "\E" only when they are present.
    std::size_t e = s_.find("\\E", p_);
    int end = e == std::string::npos ? n_ : static_cast<int>(e);
    std::string q = slice(p_, end);
    p_ = e == std::string::npos ? n_ : end + 2;
    return q;
  }

  // Sequences up to the ")" that closes the group opened at OPEN. Groups
  // nest by recursion, so their depth is bounded well within the stack.
  std::vector<token> body(int open) {
    // The 1000th nested group is accepted and the 1001st fails at its own "(". The count goes down
    // only on normal return, since an exception ends the lexing altogether.
    if (++depth_ > max_depth) fail(open, open + 1, "Too many nested groups in regex");
    std::vector<token> ts = sequence();
    // The sequence ended either at the end of the text or at a ")", so this test must come before
    // the cursor steps over the closing character.
    if (p_ >= n_) fail(open, open + 1, "Unmatched ( in regex");
    ++p_;  // the ")"
    --depth_;
    return ts;
  }

  std::vector<token> sequence() {
    std::vector<token> ts;
    while (p_ < n_ && s_[p_] != ')') {
      bool quantifiable = false;
      ts.push_back(item(quantifiable));
      // The quantifier replaces the token just pushed, in place, and is tried once per item. In
      // "a**" the second "*" is therefore read as a new item and fails as following nothing.
      if (quantifiable) quantifier(ts.back());
    }
    return ts;
  }

  // Reads one token at the cursor, which must be inside the text, and leaves the cursor just after
  // it. QUANTIFIABLE tells sequence() whether a quantifier may follow; where it is false, a
  // following "*" is an error.
  token item(bool& quantifiable) {
    int i = p_;
    char c = s_[i];
    quantifiable = true;
    switch (c) {
      case '\\': {
        if (at(i + 1) == 'Q') {
          p_ = i + 2;
          quantifiable = false;
          return of_text(K::Quoted, quoted());
        }
        int e = escape_end(i + 1);
        // escape_end gives -1 only when the backslash is the last character of the text.
        if (e < 0) fail(i, i + 1, "Search pattern not terminated");
        p_ = e;
        return of_text(K::Escaped, slice(i + 1, e));
      }
      case '.':
        p_ = i + 1;
        return of_char(K::MetaChar, c);
      case '$':
      case '^':
      case '|':
        p_ = i + 1;
        quantifiable = false;
        return of_char(K::MetaChar, c);
      case '[': {
        bool positive = at(i + 1) != '^';
        // The cursor must be past "[" or "[^" before members() runs, since that reads from the
        // cursor. A "]" straight after the opening closes the class, so "[]" has no members.
        p_ = positive ? i + 1 : i + 2;
        token t = make(K::CharClass);
        t.flag = positive;
        t.members = members(i);
        return t;
      }
      case '*':
      case '+':
      case '?':
        fail(i, i + 1, "Quantifier follows nothing in regex");
      case '(':
        if (at(i + 1) == '?') {
          quantifiable = false;
          return extension(i);
        }
        p_ = i + 1;
        {
          token t = make(K::Group);
          t.body = body(i);
          return t;
        }
      default:
        p_ = i + 1;
        return of_char(K::Char, c);
    }
  }

  // The forms that start with "(?" at I; a "(?" that starts none of them is
  // an unnamed group whose body starts with a dangling "?".
  token extension(int i) {
    int j = i + 2;
    char c = at(j);
    auto open_body = [&](token t, int after) {
      p_ = after;
      t.body = body(i);
      return t;
    };
    if (c == 'P') {
      if (at(j + 1) == '<') {
        int e = name_end(j + 2);
        if (e >= 0 && at(e) == '>') {
          token t = of_text(K::Group, slice(j + 2, e));
          t.flag = true;
          return open_body(std::move(t), e + 1);
        }
      } else if (at(j + 1) == '=' || at(j + 1) == '>') {
        int e = name_end(j + 2);
        if (e >= 0 && at(e) == ')') {
          p_ = e + 1;
          token t = of_text(at(j + 1) == '=' ? K::PBackRef : K::Recursive, slice(j + 2, e));
          t.flag = true;
          return t;
        }
      } else {
        int e = digits_end(j + 1);
        // At least one digit is required, as in "(?P1)". The token has the same kind as a
        // recursion by name, and the printer tells them apart by the first character of the text,
        // since names start with a lowercase letter.
        if (e > j + 1 && at(e) == ')') {
          p_ = e + 1;
          token t = of_text(K::Recursive, slice(j + 1, e));
          t.flag = true;
          return t;
        }
      }
    } else if (c == 'R' && at(j + 1) == ')') {
      p_ = j + 2;
      return make(K::Recursive);
    } else if (c == 'C') {
      // A number cannot start with 0, so "(?C0)" is no callout. The ")" is checked before the
      // conversion, so an overlong number fails as too large only in a complete callout.
      if (at(j + 1) >= '1' && at(j + 1) <= '9') {
        int e = digits_end(j + 1);
        if (at(e) == ')') {
          token t = make(K::CallOut);
          t.number = to_int(j + 1, e);
          p_ = e + 1;
          return t;
        }
      }
      int e = word_end(j + 1, [](char d) { return is_lower(d) || d == '_'; });
      if (e >= 0 && at(e) == ')') {
        p_ = e + 1;
        return of_text(K::CallOutByName, slice(j + 1, e));
      }
    } else if (c == '#') {
      std::size_t e = s_.find(')', j + 1);
      if (e != std::string::npos) {
        p_ = static_cast<int>(e) + 1;
        return of_text(K::Comment, slice(j + 1, static_cast<int>(e)));
      }
    } else if (c == '=' || c == '!') {
      token t = make(K::LookAhead);
      t.flag = c == '=';
      return open_body(std::move(t), j + 1);
    } else if (c == '<' && (at(j + 1) == '=' || at(j + 1) == '!')) {
      token t = make(K::LookBehind);
      t.flag = at(j + 1) == '=';
      return open_body(std::move(t), j + 2);
    } else if (c == '>') {
      return open_body(make(K::Independent), j + 1);
    }
    // Forms begun above but left incomplete arrive here too. The flags may be empty: "(?)" is a
    // Modifier and "(?:a)" a Cluster, both with empty text, while "(?i-s:a)" is a Cluster with
    // "i-s".
    int e = flags_end(j);
    if (at(e) == ')') {
      p_ = e + 1;
      return of_text(K::Modifier, slice(j, e));
    }
    if (at(e) == ':') return open_body(of_text(K::Cluster, slice(j, e)), e + 1);
    // No extension: "(" opens a group and the "?" that follows quantifies
    // nothing.
    p_ = i + 1;
    token t = make(K::Group);
    // The cursor is on the "?", so this call throws: item() rejects the "?" at its own position,
    // or body() first rejects the nesting depth.
    t.body = body(i);
    return t;
  }

  // A quantifier after a quantifiable token, if any.
  void quantifier(token& t) {
    int i = p_;
    int min = 0, max = 0, e = -1;
    switch (at(i)) {
      case '*': min = 0, max = -1, e = i + 1; break;
      case '+': min = 1, max = -1, e = i + 1; break;
      case '?': min = 0, max = 1, e = i + 1; break;
      case '{': {
        int a = digits_end(i + 1);
        // An incomplete or malformed brace returns with the cursor unmoved, so its "{" is read
        // next as an ordinary character. This covers "a{,5}", "a{2" and "a{2,x}". Numbers are
        // converted only once the whole form has matched, so a literal brace cannot fail as too
        // large.
        if (a == i + 1) return;
        if (at(a) == '}') {
          min = max = to_int(i + 1, a);
          e = a + 1;
        } else if (at(a) == ',' && at(a + 1) == '}') {
          min = to_int(i + 1, a), max = -1, e = a + 2;
        } else if (at(a) == ',') {
          int b = digits_end(a + 1);
          if (b == a + 1 || at(b) != '}') return;
          min = to_int(i + 1, a), max = to_int(a + 1, b), e = b + 1;
        } else {
          return;
        }
        break;
      }
      default:
        return;
    }
    // A "?" after the quantifier makes it lazy and is consumed with it: "a{2,5}?" gives min 2, max
    // 5 and a false flag.
    bool greedy = at(e) != '?';
    p_ = greedy ? e : e + 1;
    token q = make(K::Quantifier);
    q.flag = greedy;
    q.min = min;
    q.max = max;
    // The old token must be moved into the quantifier's body before T is overwritten, because T is
    // the very element of the sequence being wrapped.
    q.body.push_back(std::move(t));
    t = std::move(q);
  }

  // The members of a class opened at OPEN, up to and including "]".
  // A class left open is reported at its "[".
  std::vector<charclass> members(int open) {
    std::vector<charclass> ms;
    for (;;) {
      int i = p_;
      if (i >= n_) fail(open, open + 1, "Unmatched [ in regex");
      char c = s_[i];
      if (c == ']') {
        p_ = i + 1;
        return ms;
      }
      if (c == '[') {
        // "[:^" name ":]", else "[:" name ":]", whose name may be "^".
        int close = -1;
        bool positive = at(i + 2) != '^';
        if (at(i + 1) == ':') {
          // The negated reading goes first and falls back when no name follows the "^". For
          // "[:^:]" the name after "^" is empty, so the second attempt starts at the "^" itself
          // and gives the name "^", which is then rejected as unknown.
          if (!positive) close = posix_name_end(i + 3);
          if (close < 0) positive = true, close = posix_name_end(i + 2);
        }
        if (close < 0) fail(i, i + 1, "Unmatched [ in regex");
        std::string name = slice(positive ? i + 2 : i + 3, close);
        p_ = close + 2;
        if (std::find_if(posix_names.begin(), posix_names.end(), [&](const char* n) { return name == n; }) ==
            posix_names.end())
          fail(i, p_, "unknown POSIX class");
        charclass m{CK::ClassPOSIX, {}, positive, std::move(name)};
        ms.push_back(std::move(m));
        continue;
      }
      if (c == '\\' && at(i + 1) == 'Q') {
        p_ = i + 2;
        ms.push_back(charclass{CK::ClassQuoted, {}, true, quoted()});
        continue;
      }
      token m = member(open, i);
      ms.push_back(range(std::move(m)));
    }
  }

  // The end of a POSIX class name starting at A (the position of its ":]"):
  // a non-empty text without ":" followed by ":]", or -1.
  int posix_name_end(int a) const {
    std::size_t colon = s_.find(':', a);
    // Only the first ":" counts, so a name containing a colon, as in "[:a:b:]", gives -1.
    if (colon == std::string::npos || static_cast<int>(colon) == a || at(static_cast<int>(colon) + 1) != ']')
      return -1;
    return static_cast<int>(colon);
  }

  // A Char or Escaped member at I of the class opened at OPEN.
  token member(int open, int i) {
    if (s_[i] == '\\') {
      int e = escape_end(i + 1);
      if (e < 0) fail(open, open + 1, "Unmatched [ in regex");
      p_ = e;
      return of_text(K::Escaped, slice(i + 1, e));
    }
    p_ = i + 1;
    return of_char(K::Char, s_[i]);
  }

  // Takes a member already read and, if the cursor is at a "-" with a usable end after it, joins
  // both into a range. Otherwise the cursor stays put and the "-" becomes a member of its own, as
  // in "[a-]".
  charclass range(token m) {
    int i = p_;
    if (at(i) == '-' && has(i + 1)) {
      char c = s_[i + 1];
      if (c != ']' && c != '\\' && c != '[') {
        p_ = i + 2;
        return charclass{CK::ClassRange, {std::move(m), of_char(K::Char, c)}, true, {}};
      }
      // Escapes for a set of characters cannot end a range: "[a-\d]" yields the members "a", "-"
      // and "\d". With a lone backslash at the end of the text, escape_end gives -1 and the class
      // is later reported as unmatched.
      if (c == '\\' && std::string("dDsSwW").find(at(i + 2)) == std::string::npos) {
        if (at(i + 2) == 'Q') fail(i, i + 3, "Invalid range end in character class");
        int e = escape_end(i + 2);
        if (e >= 0) {
          p_ = e;
          return charclass{CK::ClassRange, {std::move(m), of_text(K::Escaped, slice(i + 2, e))}, true, {}};
        }
      }
    }
    return charclass{CK::ClassChar, {std::move(m)}, true, {}};
  }
};

// ---- Analysis ---------------------------------------------------------------

struct analysis {
  typ t;
  std::vector<std::string> callout_names;

  void walk(const std::vector<token>& ts) {
    for (const token& x : ts) walk(x);
  }
  void walk(const token& x) {
    switch (x.k) {
      case K::Group:
        if (x.flag) {
          for (const auto& [name, k] : t.named_groups)
            if (name == x.text) throw error(error::kind::Double_defined_group, -1, -1, x.text);
          // Named and unnamed groups share one count, raised before the body is walked, so groups
          // are numbered by their opening parenthesis. In "((a)(?P<x>b))" the outer group is 1,
          // the inner one 2 and x is 3.
          ++t.num_of_groups;
          t.named_groups.insert(t.named_groups.begin(), {x.text, t.num_of_groups});
        } else {
          ++t.num_of_groups;
        }
        walk(x.body);
        return;
      case K::Quantifier:
      case K::Cluster:
      case K::LookAhead:
      case K::LookBehind:
      case K::Independent:
        walk(x.body);
        return;
      case K::CallOut:
        t.callouts.insert(t.callouts.begin(), x.number);
        return;
      case K::CallOutByName:
        callout_names.push_back(x.text);
        return;
      default:
        return;
    }
  }

  // Each name, in order, takes the smallest number from 1 up that is neither
  // a numeric callout nor taken by an earlier name.
  void number_callouts() {
    // Works on a copy, so the callouts list keeps only numbers written in the literal. With
    // callouts 1 and 3 present, the names a and b, in that order, receive 2 and 4.
    std::vector<int> taken = t.callouts;
    for (const std::string& name : callout_names) {
      int k = 1;
      while (std::find(taken.begin(), taken.end(), k) != taken.end()) ++k;
      // The highest number a name can receive is 254.
      if (k >= 255) throw error(error::kind::Too_many_callouts, -1, -1, {});
      taken.push_back(k);
      t.named_callouts.insert(t.named_callouts.begin(), {name, k});
    }
  }
};

// ---- Pattern text -------------------------------------------------------------

struct printer {
  // Must be the analysis of the same tokens that are printed, and must outlive the printer, which
  // keeps only a reference.
  const typ& t;
  std::string out;

  void tokens(const std::vector<token>& ts) {
    for (const token& x : ts) one(x);
  }
  void group(const char* open, const std::vector<token>& b) {
    out += open;
    tokens(b);
    out += ')';
  }
  void one(const token& x) {
    switch (x.k) {
      case K::MetaChar:
      case K::Char: out += x.c; return;
      case K::Escaped: out += '\\'; out += x.text; return;
      case K::Quoted: out += "\\Q" + x.text + "\\E"; return;
      case K::Group:
        if (x.flag) out += "(?P<" + x.text + ">"; else out += '(';
        tokens(x.body);
        out += ')';
        return;
      case K::Quantifier: {
        one(x.body.front());
        // Bounds are written in their shortest form, so the output can differ from the source:
        // "a{0,}" becomes "a*", "a{1,1}" becomes "a{1}" and "a{0,1}" becomes "a?".
        if (x.min == 0 && x.max == -1) out += '*';
        else if (x.min == 1 && x.max == -1) out += '+';
        else if (x.min == 0 && x.max == 1) out += '?';
        else if (x.max == -1) out += "{" + std::to_string(x.min) + ",}";
        else if (x.min == x.max) out += "{" + std::to_string(x.min) + "}";
        else out += "{" + std::to_string(x.min) + "," + std::to_string(x.max) + "}";
        if (!x.flag) out += '?';
        return;
      }
      case K::CharClass:
        out += x.flag ? "[" : "[^";
        for (const charclass& m : x.members) member(m);
        out += ']';
        return;
      case K::Comment: out += "(?#" + x.text + ")"; return;
      case K::Modifier: out += "(?" + x.text + ")"; return;
      case K::Cluster: out += "(?" + x.text + ":"; tokens(x.body); out += ')'; return;
      case K::LookAhead: group(x.flag ? "(?=" : "(?!", x.body); return;
      case K::LookBehind: group(x.flag ? "(?<=" : "(?<!", x.body); return;
      case K::Independent: group("(?>", x.body); return;
      case K::PBackRef: out += "(?P=" + x.text + ")"; return;
      case K::Recursive:
        // A recursion by name is written back with its ">": "(?P" name ")"
        // would be no recursion at all.
        if (!x.flag) out += "(?R)";
        else out += (is_digit(x.text[0]) ? "(?P" : "(?P>") + x.text + ")";
        return;
      case K::CallOut: out += "(?C" + std::to_string(x.number) + ")"; return;
      case K::CallOutByName:
        for (const auto& [name, k] : t.named_callouts)
          if (name == x.text) {
            out += "(?C" + std::to_string(k) + ")";
            return;
          }
        // Reached when the given analysis lacks this name, for instance because it was made from
        // other tokens.
        throw std::logic_error("Regexp.pattern_of_tokens: a callout name the analysis did not number");
    }
  }
  void member(const charclass& m) {
    switch (m.k) {
      case CK::ClassChar: one(m.ends[0]); return;
      // Relies on the lexer having stored exactly two ends for a range, the lower position first.
      // A plain character has one, and the other two kinds use the text instead.
      case CK::ClassRange: one(m.ends[0]); out += '-'; one(m.ends[1]); return;
      case CK::ClassPOSIX: out += (m.positive ? "[:" : "[:^") + m.text + ":]"; return;
      case CK::ClassQuoted: out += "\\Q" + m.text + "\\E"; return;
    }
  }
};

}  // namespace

std::vector<token> tokens_of_string(const std::string& s) { return lexer(s).whole(); }

typ typ_of_tokens(const std::vector<token>& tokens) {
  analysis a;
  a.walk(tokens);
  // Must follow the complete walk, because a numeric callout may come after a named one: in
  // "(?Ca)(?C1)" the name has to avoid 1 and gets 2.
  a.number_callouts();
  // The explicit move is needed to avoid a copy, since a member of a local object is not moved
  // implicitly on return.
  return std::move(a.t);
}

std::string pattern_of_tokens(const typ& t, const std::vector<token>& tokens) {
  printer p{t, {}};
  p.out.reserve(16);
  p.tokens(tokens);
  return std::move(p.out);
}

std::string message(const error& e) {
  switch (e.k) {
    case error::kind::Error: return e.arg;
    case error::kind::Double_defined_group: return "The group name " + e.arg + " is defined twice";
    case error::kind::Too_many_callouts: return "Too many callouts";
    // The stored argument, "int_of_string", is replaced here by a message meant for the user.
    case error::kind::Failure: return "number too large";
  }
  return e.arg;
}

}  // namespace Regexp
