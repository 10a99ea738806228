local syllables = { "ka", "to", "ri", "mu", "sen", "la", "po", "vi",
                    "dor", "an", "el", "qu", "is", "ba", "ne", "th" }

local seed = 42
local function random()
  seed = (seed * 1366 + 150889) % 714025
  return seed
end

local function generate(n)
  local parts = {}
  for i = 1, n do
    for _ = 0, random() % 3 do
      parts[#parts + 1] = syllables[random() % 16 + 1]
    end
    parts[#parts + 1] = (i % 12 == 0) and "\n" or " "
  end
  return table.concat(parts)
end

local n = tonumber(arg[1]) or 300000
local counts = {}
for w in generate(n):gmatch("%S+") do
  counts[w] = (counts[w] or 0) + 1
end
local entries = {}
for w, c in pairs(counts) do entries[#entries + 1] = { w, c } end
table.sort(entries, function(a, b)
  if a[2] ~= b[2] then return a[2] > b[2] end
  return a[1] < b[1]
end)
print(string.format("%d words, %d distinct", n, #entries))
for i = 1, math.min(10, #entries) do
  print(string.format("%-10s %d", entries[i][1], entries[i][2]))
end
