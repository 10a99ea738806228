class c = object (self)
  val v = 1
  method m = let unused = v in 0
end

let obj = object (this) method n = 1 end
