local seed = 11
local function random()
  seed = (seed * 1366 + 150889) % 714025
  return seed
end

local n = tonumber(arg[1]) or 1000000
local a = {}
for i = 1, n do
  local hi = random()
  a[i] = hi * 1000 + random() % 1000
end
table.sort(a)
local h = 0
for _, x in ipairs(a) do h = (h * 31 + x) % 1000003 end
print(string.format("%d %d %d checksum %d", a[1], a[n // 2 + 1], a[n], h))
