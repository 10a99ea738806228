let r = [/a+b/]
