.exceptions
    CONST0
