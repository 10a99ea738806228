local n = 100000000
local i = 1
for j = 1, n do i = j + 1 end
print(i)
