virlaopt -foo
