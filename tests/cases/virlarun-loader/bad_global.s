.exceptions
    GETGLOBAL 10
