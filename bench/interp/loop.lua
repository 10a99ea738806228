-- The counting loop of loop.s as a Lua programmer writes it: a numeric for
-- loop of 100 million iterations, printing the value after the last one.
local n = 100000000
local i = 1
for j = 1, n do i = j + 1 end
print(i)
