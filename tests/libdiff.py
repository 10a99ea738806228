#!/usr/bin/env python3
"""Differential test of the library's Printf, Format, Arg, Filename and
Random against the compilers' C++ twins of them.

A seeded generator makes a table of calls: formats with every conversion,
flag, width and precision and arguments for them (Printf.sprintf,
Format.sprintf, Format.fprintf at several margins), sequences of boxes,
breaks, tabulations and tags run through the pretty-printer's operations,
command lines for Arg.parse_argv against a table of every kind of option,
option tables for Arg.align, file names for every Filename operation, and
seeds and draws for Random. The table is written twice: as a Virla program,
compiled with virlac and run under virlarun, and as a data file read by
build/tests/libdiff_twins, which makes the same calls through utils/ (and,
for Random, which has no twin there, through a transcription of the
generator's documented algorithm). Each side prints one line per case, the
case's number and its result in hexadecimal; the first differences are
printed with the case, and the run fails.

    libdiff.py --build BUILD [--seed S] [--count N] [--keep DIR]

--count is the number of cases of each kind.
"""

import os
import random
import struct
import sys

import twin_diff

PRELUDE = r"""
let hex s =
  let digits = "0123456789abcdef" in
  let r = String.create (2 * String.length s) in
  for i = 0 to String.length s - 1 do
    let c = Char.code s.[i] in
    r.[2 * i] <- digits.[c lsr 4];
    r.[2 * i + 1] <- digits.[c land 15]
  done;
  r

let out id s =
  print_string (string_of_int id); print_char ' '; print_string (hex s); print_char '\n'

let guard f =
  try f () with
  | Invalid_argument m -> "Invalid_argument " ^ m
  | Failure m -> "Failure " ^ m
  | Division_by_zero -> "Division_by_zero"
  | Not_found -> "Not_found"

(* A format the compiler did not type, for the malformed ones: only its
   run-time text matters, and it raises before taking any argument. *)
let untyped_s s : (string, unit, string) format = Obj.magic s

let tp () = "<t>"
let ifnl ppf = Format.pp_print_if_newline ppf ()
let ap () n = "<" ^ string_of_int n ^ ">"

(* Format: the text printed on a fresh formatter of the given margin. *)
let on_margin margin max_indent tags print =
  let b = Buffer.create 16 in
  let ppf = Format.formatter_of_buffer b in
  Format.pp_set_margin ppf margin;
  if max_indent > 0 then Format.pp_set_max_indent ppf max_indent;
  if tags then Format.pp_set_tags ppf true;
  print ppf;
  Format.pp_print_flush ppf ();
  Buffer.contents b

(* Arg: one table of every kind of option. *)
let log = Buffer.create 64
let note s = Buffer.add_string log s; Buffer.add_char log ';'
let set_r = ref false
let clear_r = ref true
let string_r = ref ""
let int_r = ref 0
let float_r = ref 0.0

let specs = [
  "-u", Arg.Unit (fun () -> note "unit"), " a unit";
  "-b", Arg.Bool (fun b -> note ("bool " ^ string_of_bool b)), "B a boolean";
  "-set", Arg.Set set_r, " set";
  "-clear", Arg.Clear clear_r, " clear";
  "-s", Arg.String (fun s -> note ("string " ^ s)), "S a string";
  "-ss", Arg.Set_string string_r, "S set a string";
  "-i", Arg.Int (fun n -> note ("int " ^ string_of_int n)), "N an integer";
  "-si", Arg.Set_int int_r, "N set an integer";
  "-f", Arg.Float (fun x -> note ("float " ^ string_of_float x)), "X a float";
  "-sf", Arg.Set_float float_r, "X set a float";
  "-t", Arg.Tuple [Arg.Int (fun n -> note ("tuple int " ^ string_of_int n));
                   Arg.String (fun s -> note ("tuple string " ^ s));
                   Arg.Bool (fun b -> note ("tuple bool " ^ string_of_bool b))], "N S B a tuple";
  "-k", Arg.Symbol (["fast"; "slow"; "x y"], fun s -> note ("symbol " ^ s)), " a kind";
  "-fail", Arg.Unit (fun () -> raise (Arg.Bad "the action failed")), " fails";
  "-", Arg.Unit (fun () -> note "dash"), " a dash";
  "--", Arg.Rest (fun s -> note ("rest " ^ s)), " the rest";
]

let anon s = if s = "!bad" then raise (Arg.Bad "rejected") else note ("anon " ^ s)

let arg_run start argv =
  Buffer.clear log;
  set_r := false; clear_r := true; string_r := ""; int_r := 0; float_r := 0.0;
  let current = ref start in
  let r =
    try
      Arg.parse_argv ~current argv specs anon "usage: prog [options]";
      Printf.sprintf "ok %s set=%b clear=%b s=%s i=%d f=%s" (Buffer.contents log)
        !set_r !clear_r !string_r !int_r (string_of_float !float_r)
    with
    | Arg.Bad m -> "Bad " ^ Buffer.contents log ^ " " ^ m
    | Arg.Help m -> "Help " ^ Buffer.contents log ^ " " ^ m in
  r ^ " current=" ^ string_of_int !current

let align_run table =
  let l = List.map (fun (key, sym, doc) ->
    (key, (if sym then Arg.Symbol (["a"; "b"], ignore) else Arg.Unit ignore), doc)) table in
  String.concat "\n" (List.map (fun (key, _, doc) -> key ^ "[" ^ doc ^ "]") (Arg.align l))

(* Random: draws from the default state or from an explicit one, appended
   to a buffer in the order made. *)
let rbuf = Buffer.create 64
let rstate = ref None
let saved = ref (Random.get_state ())
let radd f = Buffer.add_string rbuf (guard f); Buffer.add_char rbuf ' '
let r_start st = Buffer.clear rbuf; rstate := st
let r_bits () = radd (fun () ->
  string_of_int (match !rstate with None -> Random.bits () | Some s -> Random.State.bits s))
let r_int n = radd (fun () ->
  string_of_int (match !rstate with None -> Random.int n | Some s -> Random.State.int s n))
let r_int32 n = radd (fun () ->
  Int32.to_string (match !rstate with None -> Random.int32 n | Some s -> Random.State.int32 s n))
let r_int64 n = radd (fun () ->
  Int64.to_string (match !rstate with None -> Random.int64 n | Some s -> Random.State.int64 s n))
let r_nativeint n = radd (fun () ->
  Nativeint.to_string
    (match !rstate with None -> Random.nativeint n | Some s -> Random.State.nativeint s n))
let r_float x = radd (fun () ->
  let f = match !rstate with None -> Random.float x | Some s -> Random.State.float s x in
  Int64.to_string (Int64.bits_of_float f))
let r_bool () = radd (fun () ->
  string_of_bool (match !rstate with None -> Random.bool () | Some s -> Random.State.bool s))
let r_save () = radd (fun () ->
  (match !rstate with None -> saved := Random.get_state () | Some s -> saved := Random.State.copy s);
  "save")
let r_restore () = radd (fun () ->
  (match !rstate with None -> Random.set_state !saved | Some _ -> rstate := Some (Random.State.copy !saved));
  "restore")
let r_seed f = radd (fun () -> f (); "seeded")
let r_make a = radd (fun () -> rstate := Some (Random.State.make a); "made")
let r_end () = Buffer.contents rbuf

let b2s = string_of_bool
"""


# ---------------------------------------------------------------------------
# Literals of both sides.


def vstr(s):
    """A Virla string literal of the bytes s."""
    r = ['"']
    for ch in s:
        c = ord(ch)
        if ch == '"':
            r.append('\\"')
        elif ch == '\\':
            r.append('\\\\')
        elif 32 <= c < 127:
            r.append(ch)
        else:
            r.append('\\%03d' % c)
    r.append('"')
    return ''.join(r)


def vchar(ch):
    c = ord(ch)
    if ch == "'":
        return "'\\''"
    if ch == '\\':
        return "'\\\\'"
    if 32 <= c < 127:
        return "'" + ch + "'"
    return "'\\%03d'" % c


def vint(n, suffix=''):
    return str(n) + suffix if n >= 0 else '(' + str(n) + suffix + ')'


def vfloat(x):
    if x != x:
        return 'nan'
    if x == float('inf'):
        return 'infinity'
    if x == float('-inf'):
        return 'neg_infinity'
    if x == 0.0 and struct.pack('>d', x)[0] & 0x80:
        return '(-. 0.0)'
    t = repr(x)
    if '.' not in t and 'e' not in t and 'n' not in t:
        t += '.0'
    return t if x >= 0 else '(' + t + ')'


def hx(s):
    return s.encode('latin-1').hex() or '-'


def fbits(x):
    return struct.pack('>d', x).hex()


# ---------------------------------------------------------------------------
# Values.

INTS = [0, 1, -1, 7, 42, -42, 255, 1000000, -1000000, (1 << 30) - 1, -(1 << 30), 123456789]
INT32S = [0, 1, -1, 255, 2147483647, -2147483648, 65536, -123456]
INT64S = [0, 1, -1, 255, 9223372036854775807, -9223372036854775808, 1 << 40, -(1 << 35) - 7]
FLOATS = [0.0, -0.0, 1.0, -1.5, 3.14159, 1e-5, 123456.789, 1e20, 1e-300, 5e-324,
          1.7976931348623157e308, float('nan'), float('inf'), float('-inf'), 0.5, 2.5,
          1e15, 9.999999e-5, 100.0, 0.1, -123.0]
STRINGS = ['', 'a', 'abc', 'hello world', 'a"b', 'tab\t', '\n', '\xe9t\xe9', '\x00x', "it's", 'back\\slash']
CHARS = ['a', ' ', "'", '"', '\\', '\n', '\t', '\x00', '\xff', 'Z', '\x7f']


class Case:
    def __init__(self, kind, virla, table, desc):
        self.kind = kind
        self.virla = virla   # the Virla expression of type string
        self.table = table   # the fields of the data file's line, after kind and number
        self.desc = desc     # what a failure report shows


class Gen:
    def __init__(self, rng):
        self.rng = rng

    def pick(self, l):
        return self.rng.choice(l)

    def chance(self, p):
        return self.rng.random() < p

    # -- Printf conversions --------------------------------------------------

    def int_value(self):
        return self.pick(INTS) if self.chance(0.7) else self.rng.randint(-(1 << 30), (1 << 30) - 1)

    def float_value(self):
        if self.chance(0.7):
            return self.pick(FLOATS)
        return self.rng.uniform(-1e6, 1e6) * 10 ** self.rng.randint(-8, 8)

    def flags_width_precision(self, args_v, args_t, star_ok=True):
        """The text between "%" and the conversion letter; '*' widths add
        their int arguments."""
        t = ''
        for f in '-0+ #':
            if self.chance(0.15):
                t += f
        if self.chance(0.5):
            if star_ok and self.chance(0.15):
                t += '*'
                w = self.rng.randint(0, 12)
                args_v.append(vint(w))
                args_t.append('i:%d' % w)
            else:
                t += str(self.rng.randint(1, 14))
        if self.chance(0.35):
            if star_ok and self.chance(0.15):
                t += '.*'
                p = self.rng.randint(0, 9)
                args_v.append(vint(p))
                args_t.append('i:%d' % p)
            else:
                t += '.' + str(self.rng.randint(0, 9))
        return t

    def conversion(self, args_v, args_t, sub_ok=True):
        """One conversion: its text, with its arguments appended."""
        r = self.rng.random()
        if r < 0.04:
            return '%%'
        if r < 0.06:
            return '%!'
        if r < 0.08:
            args_v.append('tp')
            args_t.append('t:')
            return '%t'
        if r < 0.10:
            n = self.int_value()
            args_v.extend(['ap', vint(n)])
            args_t.extend(['a:', 'i:%d' % n])
            return '%a'
        if sub_ok and r < 0.12:
            inner = self.pick(['%d', '<%d>', '%5d', '%x|', '%-4d.'])
            n = self.int_value()
            args_v.extend([vstr(inner), vint(n)])
            args_t.extend(['s:' + hx(inner), 'i:%d' % n])
            return '%(%d%)'
        if sub_ok and r < 0.13:
            inner = self.pick(['%i %s', '%d%s', '<%5i|%-3s>'])
            args_v.append(vstr(inner))
            args_t.append('s:' + hx(inner))
            return '%{%d%s%}'
        fwp_v, fwp_t = [], []
        fwp = self.flags_width_precision(fwp_v, fwp_t)
        k = self.rng.random()
        if k < 0.30:
            c = self.pick('diuxXo')
            n = self.int_value()
            v, tv = [vint(n)], ['i:%d' % n]
        elif k < 0.36:
            c = self.pick(['l', 'n', 'L', 'N'])
            n = self.int_value()
            # These read their int as unsigned, and the two sides read a
            # negative one differently: the library as its "%u" does, the
            # tagged word shifted right (-1 gives 2147483647), the twin as
            # the 32-bit word (4294967295). That difference is known and
            # left alone here: only non-negative values are drawn.
            if n < 0:
                n = -(n + 1)
            v, tv = [vint(n)], ['i:%d' % n]
        elif k < 0.44:
            size = self.pick('lnL')
            c = size + self.pick('diuxXo')
            n = self.pick(INT64S if size == 'L' else INT32S)
            if self.chance(0.3):
                n = self.rng.randint(-(1 << 31), (1 << 31) - 1)
            v, tv = [vint(n, size)], ['i:%d' % n]
        elif k < 0.68:
            c = self.pick('fFeEgG')
            x = self.float_value()
            v, tv = [vfloat(x)], ['f:' + fbits(x)]
        elif k < 0.84:
            c = self.pick('sS')
            s = self.pick(STRINGS)
            v, tv = [vstr(s)], ['s:' + hx(s)]
        elif k < 0.94:
            c = self.pick('cC')
            ch = self.pick(CHARS)
            v, tv = [vchar(ch)], ['c:%d' % ord(ch)]
        else:
            c = self.pick('Bb')
            b = self.chance(0.5)
            v, tv = ['true' if b else 'false'], ['b:%d' % b]
        args_v.extend(fwp_v + v)
        args_t.extend(fwp_t + tv)
        return '%' + fwp + c

    def printf_format(self, literal_chars):
        args_v, args_t = [], []
        parts = []
        for _ in range(self.rng.randint(1, 3)):
            if self.chance(0.5):
                parts.append(''.join(self.pick(literal_chars) for _ in range(self.rng.randint(1, 4))))
            parts.append(self.conversion(args_v, args_t))
            # A bare "%l", "%n", "%L" must not run into a following letter.
            parts.append('|')
        return ''.join(parts), args_v, args_t

    # Malformed formats that both sides reject with the same message. The
    # library counts a format's arguments before interpreting it, and the
    # count walks the "%" conversions only, so a malformation that the
    # count meets first ("%0_" ends early for it; "@%z" is a conversion
    # "%z" to it) is reported by the count, while the twin, which has no
    # such phase, reports what its interpreter meets. Formats that the
    # compiler typed never reach either error; those forms are left out.
    PRINTF_ERRORS = ['%y', '%', '%-', '%5', '%.', '%\200', '%|', '%5.3', '%}']
    FORMAT_ERRORS = ['@[<hoz>', '@[<ho', '@', '@<', '@<x>', '@;<1', '@;<1 x>', '@[<v x>', '@{<t',
                     '@[<v 2', '%y', '@<3', '@;<', '%']

    def malformed(self, errors):
        """A format without arguments whose one malformed piece comes after
        some valid text."""
        pre = self.pick(['', 'ab', 'a@@b', '%%', 'x%!y', '@[a@ b@]'])
        return pre + self.pick(errors) + self.pick(['', 'z', '@@'])

    def printf_case(self):
        if self.chance(0.08):
            fmt = self.malformed(self.PRINTF_ERRORS).replace('@', '')
            call = 'Printf.sprintf (untyped_s %s)' % vstr(fmt)
            return Case('P', 'guard (fun () -> %s)' % call, [hx(fmt)], call)
        fmt, av, at = self.printf_format('ab -=@[]')
        call = 'Printf.sprintf %s %s' % (vstr(fmt), ' '.join(av))
        return Case('P', 'guard (fun () -> %s)' % call, [hx(fmt)] + at, call)

    # -- Format strings ------------------------------------------------------

    def word(self):
        return ''.join(self.pick('abcdefghij') for _ in range(self.rng.randint(1, 7)))

    def box_open_directive(self):
        k = self.pick(['', '<h>', '<v>', '<hv>', '<hov>', '<b>', '<v %d>', '<hv %d>', '<hov %d>',
                       '<b %d>', '<%d>', '<v%d>'])
        if '%d' in k:
            k = k % self.rng.randint(0, 6)
        return '@[' + k

    def format_string(self, args_v, args_t, depth=0, printers=False):
        parts = []
        for _ in range(self.rng.randint(1, 6)):
            r = self.rng.random()
            if r < 0.35:
                parts.append(self.word())
            elif r < 0.55:
                parts.append(self.pick(['@ ', '@,', '@;', '@;<%d %d>' % (self.rng.randint(0, 4), self.rng.randint(-2, 5)),
                                        '@ ', '@ ']))
            elif r < 0.70 and depth < 4:
                parts.append(self.box_open_directive())
                parts.append(self.format_string(args_v, args_t, depth + 1, printers))
                if self.chance(0.9):
                    parts.append('@]')
            elif r < 0.74:
                parts.append(self.pick(['@\n', '@?', '@@', '%%', '@.', '@\n']))
            elif r < 0.78:
                parts.append('@{<%s>' % self.pick(['t', 'tag', 'x y']))
                parts.append(self.word())
                parts.append('@}')
            elif r < 0.82:
                s = self.pick(['xyz', 'long-word', '12'])
                parts.append('@<%d>%%s' % self.rng.randint(0, 5))
                args_v.append(vstr(s))
                args_t.append('s:' + hx(s))
            elif printers and r < 0.84:
                # A printer that asks for print_if_newline: the token
                # behind it, a literal character or a break, is dropped
                # unless a line has just begun.
                parts.append('%t')
                args_v.append('ifnl')
                args_t.append('n:')
            elif r < 0.90:
                n = self.int_value()
                parts.append(self.pick(['%d', '%5d', '%x']))
                args_v.append(vint(n))
                args_t.append('i:%d' % n)
            else:
                s = self.pick(['some text', 'x', '', 'a b'])
                parts.append(self.pick(['%s', '%S', '%-6s']))
                args_v.append(vstr(s))
                args_t.append('s:' + hx(s))
        return ''.join(parts)

    def format_fprintf_case(self):
        av, at = [], []
        fmt = self.format_string(av, at, printers=True)
        margin = self.pick([3, 6, 10, 16, 25, 40, 78])
        tags = self.chance(0.3)
        call = 'Format.fprintf ppf %s %s' % (vstr(fmt), ' '.join(av))
        virla = 'guard (fun () -> on_margin %d 0 %s (fun ppf -> %s))' % (margin, 'true' if tags else 'false', call)
        return Case('G', virla, [str(margin), str(int(tags)), hx(fmt)] + at,
                    'margin %d, tags %s: %s' % (margin, tags, call))

    def format_sprintf_case(self):
        if self.chance(0.1):
            fmt = self.malformed(self.FORMAT_ERRORS)
            call = 'Format.sprintf (untyped_s %s)' % vstr(fmt)
            return Case('S', 'guard (fun () -> %s)' % call, [hx(fmt)], call)
        av, at = [], []
        fmt = self.format_string(av, at)
        # Long enough to break at the default margin now and then.
        fmt = fmt + '@ ' + ' '.join(self.word() for _ in range(self.rng.randint(0, 12)))
        call = 'Format.sprintf %s %s' % (vstr(fmt), ' '.join(av))
        return Case('S', 'guard (fun () -> %s)' % call, [hx(fmt)] + at, call)

    # -- Pretty-printer operations -------------------------------------------

    def ops(self, depth, in_tbox, out):
        for _ in range(self.rng.randint(1, 7)):
            r = self.rng.random()
            if in_tbox and r < 0.3:
                out.append(self.pick([('x',), ('X',), ('b', self.rng.randint(0, 3), self.rng.randint(-1, 4))]))
            elif r < 0.35:
                out.append(('s', self.word()))
            elif r < 0.38:
                out.append(('a', self.rng.randint(0, 9), self.word()))
            elif r < 0.41:
                out.append(('i', self.int_value()))
            elif r < 0.43:
                out.append(('d', self.pick([0.5, 100.0, -3.25, 1e10])))
            elif r < 0.60:
                out.append(self.pick([('_',), (',',), ('k', self.rng.randint(0, 4), self.rng.randint(-2, 6))]))
            elif r < 0.75 and depth < 5:
                out.append(('o', self.rng.randint(0, 4), self.rng.randint(0, 6)))
                self.ops(depth + 1, False, out)
                if self.chance(0.92):
                    out.append(('c',))
            elif r < 0.79 and depth < 5 and not in_tbox:
                out.append(('T',))
                self.ops(depth + 1, True, out)
                out.append(('t',))
            elif r < 0.83 and depth < 5:
                out.append(('g', self.pick(['t', 'u'])))
                self.ops(depth + 1, in_tbox, out)
                out.append(('G',))
            elif r < 0.86:
                out.append(self.pick([('n',), ('?',), ('f',), ('l',)]))
            elif r < 0.88:
                out.append(('c',))

    def op_virla(self, op):
        k = op[0]
        simple = {'c': 'pp_close_box ppf ()', '_': 'pp_print_space ppf ()', ',': 'pp_print_cut ppf ()',
                  'n': 'pp_force_newline ppf ()', '?': 'pp_print_if_newline ppf ()', 'T': 'pp_open_tbox ppf ()',
                  't': 'pp_close_tbox ppf ()', 'x': 'pp_set_tab ppf ()', 'X': 'pp_print_tab ppf ()',
                  'G': 'pp_close_tag ppf ()', 'f': 'pp_print_flush ppf ()', 'l': 'pp_print_newline ppf ()'}
        if k in simple:
            return 'Format.' + simple[k]
        if k == 's':
            return 'Format.pp_print_string ppf %s' % vstr(op[1])
        if k == 'a':
            return 'Format.pp_print_as ppf %d %s' % (op[1], vstr(op[2]))
        if k == 'i':
            return 'Format.pp_print_int ppf %s' % vint(op[1])
        if k == 'd':
            return 'Format.pp_print_float ppf %s' % vfloat(op[1])
        if k == 'k':
            return 'Format.pp_print_break ppf %d %s' % (op[1], vint(op[2]))
        if k == 'b':
            return 'Format.pp_print_tbreak ppf %d %s' % (op[1], vint(op[2]))
        if k == 'g':
            return 'Format.pp_open_tag ppf %s' % vstr(op[1])
        if k == 'o':
            kind, indent = op[1], op[2]
            if kind == 0:
                return 'Format.pp_open_hbox ppf ()'
            return 'Format.pp_open_%s ppf %d' % (['hbox', 'vbox', 'hvbox', 'hovbox', 'box'][kind], indent)
        raise ValueError(k)

    def op_table(self, op):
        k = op[0]
        if k in ('s', 'g'):
            return k + hx(op[1])
        if k == 'a':
            return 'a%d:%s' % (op[1], hx(op[2]))
        if k == 'd':
            return 'd' + fbits(op[1])
        if len(op) == 1:
            return k
        return k + ':'.join(str(x) for x in op[1:])

    def format_ops_case(self):
        out = []
        self.ops(0, False, out)
        margin = self.pick([2, 5, 8, 12, 20, 33, 78])
        max_indent = self.pick([0, 0, 0, margin - 1, margin // 2 + 1])
        tags = self.chance(0.3)
        body = '; '.join(self.op_virla(op) for op in out) or '()'
        virla = 'guard (fun () -> on_margin %d %d %s (fun ppf -> %s))' % (margin, max_indent,
                                                                        'true' if tags else 'false', body)
        return Case('F', virla, [str(margin), str(max_indent), str(int(tags))] + [self.op_table(op) for op in out],
                    'margin %d, max_indent %d, tags %s: %s' % (margin, max_indent, tags, body))

    # -- Arg -----------------------------------------------------------------

    ARG_WORDS = ['-u', '-b', '-set', '-clear', '-s', '-ss', '-i', '-si', '-f', '-sf', '-t', '-k', '-fail',
                 '-', '--', '-help', '--help', '-x', '-unknown', '12', '-3', '0x1f', '0b101', '0o17', '1_000',
                 'abc', '', '2.5', '1e3', '-0.5', 'nan', 'x', 'true', 'false', 'yes', 'fast', 'slow', 'x y',
                 'medium', 'a', 'b c', '!bad', '1073741823', '1073741824', '-1073741824', '0x7fffffff',
                 '99999999999', '3.', '.5e1', '1e400']

    def arg_case(self):
        argv = ['prog'] + [self.pick(self.ARG_WORDS) for _ in range(self.rng.randint(0, 6))]
        start = 0
        if self.chance(0.1):
            argv = ['x'] + argv
            start = 1
        if self.chance(0.04):
            start = len(argv) + self.rng.randint(-1, 1)
        virla = 'arg_run %d [| %s |]' % (start, '; '.join(vstr(a) for a in argv))
        return Case('A', virla, [str(start)] + [hx(a) for a in argv], virla)

    def align_case(self):
        keys = ['-o', '-verbose', '--long-option', '-x', '-help', '-n']
        docs = ['FILE the output', ' quiet', '', 'NOSPACE', 'A  two spaces', 'X y z', ' ', 'ARG']
        table = [(self.pick(keys), self.chance(0.25), self.pick(docs)) for _ in range(self.rng.randint(0, 4))]
        virla = 'guard (fun () -> align_run [%s])' % '; '.join(
            '%s, %s, %s' % (vstr(k), 'true' if s else 'false', vstr(d)) for k, s, d in table)
        return Case('L', virla, ['%s,%d,%s' % (hx(k), s, hx(d)) for k, s, d in table], virla)

    # -- Filename ------------------------------------------------------------

    def file_name(self):
        comps = ['a', 'b.c', '.', '..', 'x.ml', '', 'A.ML', ' ', 'q"q', 'dir', 'f.tar.gz', '.hidden', 'e\xc9.Ml']
        seps = ['/', '\\', ':', '//', '\\\\']
        parts = []
        if self.chance(0.2):
            parts.append(self.pick(['c:', 'C:\\', '/', '\\', './', '.\\', '../', '\\\\host\\']))
        for i in range(self.rng.randint(0, 4)):
            if i > 0:
                parts.append(self.pick(seps))
            parts.append(self.pick(comps))
        if self.chance(0.15):
            parts.append(self.pick(seps))
        return ''.join(parts)

    def filename_case(self):
        op = self.pick(['concat', 'is_relative', 'is_implicit', 'check_suffix', 'chop_suffix',
                        'chop_extension', 'basename', 'dirname', 'quote'])
        a = self.file_name()
        if op == 'quote' and self.chance(0.5):
            a = ''.join(self.pick(['a', ' ', '"', '\\', '\t', 'b']) for _ in range(self.rng.randint(0, 8)))
        b = ''
        if op == 'concat':
            b = self.file_name()
        elif op in ('check_suffix', 'chop_suffix'):
            b = self.pick(['.ml', '.ML', '.c', '', 'b.c', 'x', '.gz', '.mL', '\xe9.ml'])
        if op in ('is_relative', 'is_implicit', 'check_suffix'):
            expr = 'b2s (Filename.%s %s%s)' % (op, vstr(a), ' ' + vstr(b) if op == 'check_suffix' else '')
        elif op in ('concat', 'chop_suffix'):
            expr = 'Filename.%s %s %s' % (op, vstr(a), vstr(b))
        else:
            expr = 'Filename.%s %s' % (op, vstr(a))
        return Case('N', 'guard (fun () -> %s)' % expr, [op, hx(a), hx(b)], expr)

    # -- Random --------------------------------------------------------------

    def seed_array(self):
        n = self.pick([0, 1, 1, 2, 3, 5, 60])
        return [self.pick([0, 1, -1, 42, (1 << 30) - 1, -(1 << 30)]) if self.chance(0.4)
                else self.rng.randint(-(1 << 30), (1 << 30) - 1) for _ in range(n)]

    def random_case(self, first):
        calls, table = [], []
        if first:
            calls.append('r_start None')
            table.append('D')
        elif self.chance(0.5):
            calls.append('r_start None')
            table.append('D')
            if self.chance(0.5):
                n = self.rng.randint(-(1 << 30), (1 << 30) - 1)
                calls.append('r_seed (fun () -> Random.init %s)' % vint(n))
                table.append('I%d' % n)
            else:
                a = self.seed_array()
                calls.append('r_seed (fun () -> Random.full_init [| %s |])' % '; '.join(vint(x) for x in a))
                table.append('J' + ','.join(str(x) for x in a))
        else:
            a = self.seed_array()
            calls.append('r_start None')
            calls.append('r_make [| %s |]' % '; '.join(vint(x) for x in a))
            table.extend(['D', 'M' + ','.join(str(x) for x in a)])
        for _ in range(self.rng.randint(1, 10)):
            r = self.rng.random()
            if r < 0.2:
                calls.append('r_bits ()')
                table.append('b')
            elif r < 0.4:
                n = self.pick([1, 2, 3, 10, 1000, (1 << 30) - 1, 1 << 29, 0, -5, 1 << 30, 0x2aaaaaab])
                calls.append('r_int %s' % vint(n))
                table.append('i%d' % n)
            elif r < 0.5:
                n = self.pick([1, 7, 2147483647, 1 << 30, -1, 0, 1500000001])
                calls.append('r_int32 %s' % vint(n, 'l'))
                table.append('l%d' % n)
            elif r < 0.6:
                n = self.pick([1, 7, 9223372036854775807, 1 << 62, -1, 0, 3000000000000000001, 1 << 40])
                calls.append('r_int64 %s' % vint(n, 'L'))
                table.append('L%d' % n)
            elif r < 0.65:
                n = self.pick([1, 7, 2147483647, 0, -3])
                calls.append('r_nativeint %s' % vint(n, 'n'))
                table.append('n%d' % n)
            elif r < 0.8:
                x = self.pick([1.0, -2.0, 1e10, 0.0, 3.5])
                calls.append('r_float %s' % vfloat(x))
                table.append('f' + fbits(x))
            elif r < 0.9:
                calls.append('r_bool ()')
                table.append('o')
            elif r < 0.95:
                calls.append('r_save ()')
                table.append('s')
            else:
                calls.append('r_restore ()')
                table.append('r')
        calls.append('r_end ()')
        body = '; '.join(calls)
        return Case('R', '(%s)' % body, table, body)


def generate(seed, count):
    g = Gen(random.Random(seed))
    cases = [g.random_case(True)]
    makers = [g.printf_case, g.format_fprintf_case, g.format_sprintf_case, g.format_ops_case,
              g.arg_case, g.align_case, g.filename_case, lambda: g.random_case(False)]
    for _ in range(count):
        for make in makers:
            cases.append(make())
    return cases


def write_files(cases, d):
    ml = os.path.join(d, 'libdiff.ml')
    tbl = os.path.join(d, 'libdiff.tbl')
    with open(ml, 'w', encoding='latin-1') as f:
        f.write(PRELUDE)
        for i, c in enumerate(cases):
            f.write('let () = out %d (%s)\n' % (i, c.virla))
    with open(tbl, 'w', encoding='latin-1') as f:
        for i, c in enumerate(cases):
            f.write('\t'.join([c.kind, str(i)] + c.table) + '\n')
    return ml, tbl


def parse_output(text):
    r = {}
    for line in text.splitlines():
        n, _, h = line.partition(' ')
        r[int(n)] = bytes.fromhex(h)
    return r


def main():
    a = twin_diff.parse_arguments(150)
    env = twin_diff.tool_environment(a.build)
    with twin_diff.work_directory(a, 'libdiff') as d:
        cases = generate(a.seed, a.count)
        ml, tbl = write_files(cases, d)
        outputs = twin_diff.run_both(d, env, a.build, ml, ['-nowendlelib'], [], 'libdiff_twins', [tbl])
        if outputs is None:
            return 1
        virla, twins = outputs
        got = parse_output(virla)
        want = parse_output(twins)
        failures = 0
        for i, c in enumerate(cases):
            if got.get(i) != want.get(i):
                failures += 1
                if failures <= a.max_failures:
                    print('case %d (%s, seed %d): %s' % (i, c.kind, a.seed, c.desc))
                    print('  library: %r' % got.get(i))
                    print('  twin:    %r' % want.get(i))
        print('%d cases, %d differ (seed %d, count %d)' % (len(cases), failures, a.seed, a.count))
        return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
