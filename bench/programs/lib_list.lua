local function map(f, t)
  local r = {}
  for i = 1, #t do r[i] = f(t[i]) end
  return r
end

local function filter(p, t)
  local r = {}
  for i = 1, #t do
    local x = t[i]
    if p(x) then r[#r + 1] = x end
  end
  return r
end

local function fold_left(f, acc, t)
  for i = 1, #t do acc = f(acc, t[i]) end
  return acc
end

local n = tonumber(arg[1]) or 1000000
local l = {}
for i = 1, n do l[i] = i - 1 end
local total = 0
for round = 1, 5 do
  local m = map(function(x) return x * 3 + round end, l)
  local evens = filter(function(x) return x & 1 == 0 end, m)
  total = fold_left(function(acc, x) return (acc + x) % 1000003 end, total, evens)
end
print(string.format("%d elements, total %d", #l, total))
