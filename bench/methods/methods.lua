-- Method calls in a loop, written with tables and metatables: one call
-- site calls "step" on the objects of an array in turn, all of the largest
-- class ("cached") or of four classes in turn ("uncached"). A class copies
-- its parent's methods into its own table (as the compiled classes do), so
-- a call looks "step" up in the object, then in its class.
-- Usage: lua5.4 methods.lua (cached|uncached) N
local function class(parent, methods)
  local cls = methods
  cls.__index = cls
  for name, f in pairs(parent or {}) do
    if cls[name] == nil then cls[name] = f end
  end
  function cls.new(k) return setmetatable({ k = k }, cls) end
  return cls
end

local A = class(nil, { step = function(self, x) return x + self.k end })
local B = class(A, { alpha = function() return 1 end, beta = function() return 2 end,
                     gamma = function() return 3 end })
local C = class(B, { delta = function() return 4 end, epsilon = function() return 5 end,
                     zeta = function() return 6 end, eta = function() return 7 end })
local D = class(C, { theta = function() return 8 end, iota = function() return 9 end,
                     kappa = function() return 10 end, lambda = function() return 11 end,
                     mu = function() return 12 end })

local mode, n = arg[1], tonumber(arg[2])
local objs
if mode == "cached" then
  objs = { D.new(1), D.new(2), D.new(3), D.new(4) }
else
  objs = { A.new(1), B.new(2), C.new(3), D.new(4) }
end
local acc = 0
for i = 0, n - 1 do
  acc = objs[(i & 3) + 1]:step(acc)
end
print(acc)
