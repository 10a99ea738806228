val x : Pervasives.no_such_type
