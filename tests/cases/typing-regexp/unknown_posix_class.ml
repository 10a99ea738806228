let r = [/[[:foo:]]/]
