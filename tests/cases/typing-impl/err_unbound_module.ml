module M = Foo
