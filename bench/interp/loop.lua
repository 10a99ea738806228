-- The counting loop of loop.s: an explicit counter, incremented and compared
-- with the bound at every iteration.
local n = 100000000
local i = 1
while i <= n do i = i + 1 end
print(i)
