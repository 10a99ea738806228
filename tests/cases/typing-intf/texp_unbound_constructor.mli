val x : foo
