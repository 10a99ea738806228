-- A small interpreter of a first-order expression language: tables tagged
-- with their kind for the syntax, Lua's own numbers and booleans for values.
local functions = {}

local function to_int(v)
  if type(v) ~= "number" then error("int expected") end
  return v
end

local function to_bool(v)
  if type(v) ~= "boolean" then error("bool expected") end
  return v
end

local eval

local binary = {
  add = function(a, b) return to_int(a) + to_int(b) end,
  sub = function(a, b) return to_int(a) - to_int(b) end,
  mul = function(a, b) return to_int(a) * to_int(b) end,
  div = function(a, b) return to_int(a) // to_int(b) end,
  mod = function(a, b) return to_int(a) % to_int(b) end,
  lt = function(a, b) return to_int(a) < to_int(b) end,
  eq = function(a, b) return to_int(a) == to_int(b) end,
}

function eval(env, e)
  local k = e.kind
  if k == "int" then return e.value
  elseif k == "var" then return env[e.name]
  elseif k == "if" then
    if to_bool(eval(env, e.cond)) then return eval(env, e.yes) else return eval(env, e.no) end
  elseif k == "let" then
    local inner = setmetatable({ [e.name] = eval(env, e.value) }, { __index = env })
    return eval(inner, e.body)
  elseif k == "call" then
    local f = functions[e.name]
    local frame = {}
    for i, a in ipairs(e.args) do frame[f.params[i]] = eval(env, a) end
    return eval(frame, f.body)
  else
    return binary[k](eval(env, e.a), eval(env, e.b))
  end
end

local function Int(n) return { kind = "int", value = n } end
local function Var(x) return { kind = "var", name = x } end
local function Bin(k, a, b) return { kind = k, a = a, b = b } end
local function If(c, t, e) return { kind = "if", cond = c, yes = t, no = e } end
local function Let(x, v, b) return { kind = "let", name = x, value = v, body = b } end
local function Call(f, args) return { kind = "call", name = f, args = args } end

local function define(name, params, body) functions[name] = { params = params, body = body } end

define("fib", { "n" },
  If(Bin("lt", Var("n"), Int(2)), Var("n"),
     Bin("add", Call("fib", { Bin("sub", Var("n"), Int(1)) }),
                Call("fib", { Bin("sub", Var("n"), Int(2)) }))))
define("gcd", { "a", "b" },
  If(Bin("eq", Var("b"), Int(0)), Var("a"),
     Call("gcd", { Var("b"), Bin("mod", Var("a"), Var("b")) })))
define("sumgcd", { "lo", "hi" },
  If(Bin("eq", Var("lo"), Var("hi")), Call("gcd", { Var("lo"), Int(360) }),
     Let("mid", Bin("div", Bin("add", Var("lo"), Var("hi")), Int(2)),
         Bin("add", Call("sumgcd", { Var("lo"), Var("mid") }),
                    Call("sumgcd", { Bin("add", Var("mid"), Int(1)), Var("hi") })))))

local n = tonumber(arg[1]) or 22
local m = 1000 * n
print(string.format("fib(%d) = %d", n, to_int(eval({}, Call("fib", { Int(n) })))))
print(string.format("sumgcd(1, %d) = %d", m, to_int(eval({}, Call("sumgcd", { Int(1), Int(m) })))))
