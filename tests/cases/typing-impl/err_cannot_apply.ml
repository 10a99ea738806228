module X = struct end
module Y = X(X)
