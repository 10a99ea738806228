-- 100 MB of text built line by line, in strings of 10 MB like the Virla side.
local chunk = 10000000
local mb = tonumber(arg[1]) or 100
local i, bytes, sample = 0, 0, {}
for _ = 1, mb // 10 do
  local parts, length = {}, 0
  while length < chunk do
    local line = "the quick brown fox jumps over the lazy dog " .. i .. "\n"
    parts[#parts + 1] = line
    length = length + #line
    i = i + 1
  end
  local s = table.concat(parts)
  local n = #s
  bytes = bytes + n
  sample[#sample + 1] = s:sub(n // 3 + 1, n // 3 + 1) .. s:sub(n - 1, n - 1)
end
print(string.format("%d lines, %d bytes, %s", i, bytes, table.concat(sample)))
