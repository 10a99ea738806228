rule tok = parse
  | ('a' as x)? ('b' as y)? ('a' as z)? 'a'? ('b'? as u) (['a'-'c']* as w) 'c'
      { (x, y, z, u, w) }
  | 'a'? 'a'? ('a'* as v) 'b'? { (None, None, None, v, v) }
  | eof { (None, None, None, "", "") }
and other = shortest
  | ('a' | 'b')? ('a' as c)? 'b'? 'a'? { c }
  | _ { None }
