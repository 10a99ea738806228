.dll no_such_library
.exceptions
    CONST0
