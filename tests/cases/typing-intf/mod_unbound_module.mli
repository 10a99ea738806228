open Foo
