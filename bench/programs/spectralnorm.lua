local function eval_a(i, j)
  return 1.0 / ((i + j) * (i + j + 1) // 2 + i + 1)
end

local function mul_av(n, v, av)
  for i = 0, n - 1 do
    local s = 0.0
    for j = 0, n - 1 do s = s + eval_a(i, j) * v[j + 1] end
    av[i + 1] = s
  end
end

local function mul_atv(n, v, atv)
  for i = 0, n - 1 do
    local s = 0.0
    for j = 0, n - 1 do s = s + eval_a(j, i) * v[j + 1] end
    atv[i + 1] = s
  end
end

local function mul_atav(n, v, atav)
  local tmp = {}
  mul_av(n, v, tmp)
  mul_atv(n, tmp, atav)
end

local n = tonumber(arg[1]) or 300
local u, v = {}, {}
for i = 1, n do u[i] = 1.0; v[i] = 0.0 end
for _ = 1, 10 do
  mul_atav(n, u, v)
  mul_atav(n, v, u)
end
local vbv, vv = 0.0, 0.0
for i = 1, n do
  vbv = vbv + u[i] * v[i]
  vv = vv + v[i] * v[i]
end
print(string.format("%.9f", math.sqrt(vbv / vv)))
