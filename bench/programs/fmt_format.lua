-- string.format: the document of fmt_format.ml (its boxes fit on their
-- lines, so each record is one formatted line).
local names = { "alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta" }
local n = tonumber(arg[1]) or 1000000
local bytes, last = 0, ""
for i = 1, n do
  local s = string.format("%6d | %-8s | %10.3f | %5x\n", i, names[(i & 7) + 1], i * 1.25 / 7, i)
  bytes = bytes + #s
  last = s
end
io.write(string.format("%d bytes, last: %s", bytes, last))
