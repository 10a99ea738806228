let x = Foo 1
