local n = tonumber(arg[1]) or 1000000
local t = {}
local count = 0
for i = 0, n - 1 do
  if t[i * 2] == nil then count = count + 1 end
  t[i * 2] = i
end
local hits, sum = 0, 0
for k = 0, 2 * n - 1 do
  local v = t[k]
  if v ~= nil then
    hits = hits + 1
    sum = (sum + v) % 1000003
  end
end
print(string.format("%d keys, %d hits, sum %d", count, hits, sum))
