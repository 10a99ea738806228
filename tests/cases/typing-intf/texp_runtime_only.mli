val x : ^ foo
