-- string.format: the document of fmt_printf.ml, one format per line.
local names = { "alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta" }
local n = tonumber(arg[1]) or 1000000
local bytes, last = 0, ""
for i = 1, n do
  local s = string.format("%6d | %-8s | %10.3f | %5x | %c | %s\n", i, names[(i & 7) + 1],
                          i * 1.25 / 7, i, 97 + i % 26, tostring(i & 1 == 0))
  bytes = bytes + #s
  last = s
end
io.write(string.format("%d bytes, last: %s", bytes, last))
