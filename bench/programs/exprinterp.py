"""A small interpreter of a first-order expression language: dataclasses for
the syntax, structural matching to evaluate, Python's ints and bools as values."""
import sys
from dataclasses import dataclass


@dataclass
class Int:
    value: int


@dataclass
class Var:
    name: str


@dataclass
class Bin:
    op: str
    a: object
    b: object


@dataclass
class If:
    cond: object
    yes: object
    no: object


@dataclass
class Let:
    name: str
    value: object
    body: object


@dataclass
class Call:
    name: str
    args: list


functions = {}


def to_int(v):
    if type(v) is not int:
        raise TypeError("int expected")
    return v


def to_bool(v):
    if type(v) is not bool:
        raise TypeError("bool expected")
    return v


def evaluate(env, e):
    match e:
        case Int(value):
            return value
        case Var(name):
            return env[name]
        case Bin(op, a, b):
            x, y = to_int(evaluate(env, a)), to_int(evaluate(env, b))
            match op:
                case "add": return x + y
                case "sub": return x - y
                case "mul": return x * y
                case "div": return x // y
                case "mod": return x % y
                case "lt": return x < y
                case "eq": return x == y
        case If(cond, yes, no):
            return evaluate(env, yes) if to_bool(evaluate(env, cond)) else evaluate(env, no)
        case Let(name, value, body):
            return evaluate({**env, name: evaluate(env, value)}, body)
        case Call(name, args):
            params, body = functions[name]
            return evaluate({p: evaluate(env, a) for p, a in zip(params, args)}, body)


functions["fib"] = (["n"], If(Bin("lt", Var("n"), Int(2)), Var("n"),
                              Bin("add", Call("fib", [Bin("sub", Var("n"), Int(1))]),
                                  Call("fib", [Bin("sub", Var("n"), Int(2))]))))
functions["gcd"] = (["a", "b"], If(Bin("eq", Var("b"), Int(0)), Var("a"),
                                   Call("gcd", [Var("b"), Bin("mod", Var("a"), Var("b"))])))
functions["sumgcd"] = (["lo", "hi"],
                       If(Bin("eq", Var("lo"), Var("hi")), Call("gcd", [Var("lo"), Int(360)]),
                          Let("mid", Bin("div", Bin("add", Var("lo"), Var("hi")), Int(2)),
                              Bin("add", Call("sumgcd", [Var("lo"), Var("mid")]),
                                  Call("sumgcd", [Bin("add", Var("mid"), Int(1)), Var("hi")])))))

n = int(sys.argv[1]) if len(sys.argv) > 1 else 22
m = 1000 * n
print("fib(%d) = %d" % (n, to_int(evaluate({}, Call("fib", [Int(n)])))))
print("sumgcd(1, %d) = %d" % (m, to_int(evaluate({}, Call("sumgcd", [Int(1), Int(m)])))))
