let r = [/a)b/]
