let f = try x with
