local n = 10000000
local l
for i = 1, n do l = {1, {2, {3, {4, {5, nil}}}}} end
print(n + 1)
