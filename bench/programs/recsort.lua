local syllables = { "ka", "to", "ri", "mu", "sen", "la", "po", "vi",
                    "dor", "an", "el", "qu", "is", "ba", "ne", "th" }

local seed = 7
local function random()
  seed = (seed * 1366 + 150889) % 714025
  return seed
end

local n = tonumber(arg[1]) or 1000000
local players = {}
for i = 0, n - 1 do
  local name = syllables[random() % 16 + 1] .. syllables[random() % 16 + 1]
  players[i + 1] = { id = i, name = name, score = random() % 1000 }
end
table.sort(players, function(a, b)
  if a.score ~= b.score then return a.score > b.score end
  if a.name ~= b.name then return a.name < b.name end
  return a.id < b.id
end)
local function show(p) print(string.format("%d %s %d", p.id, p.name, p.score)) end
for i = 1, math.min(5, n) do show(players[i]) end
show(players[n])
local h = 0
for _, p in ipairs(players) do h = (h * 31 + p.id) % 1000003 end
print(string.format("checksum %d", h))
