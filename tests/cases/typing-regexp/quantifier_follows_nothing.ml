let r = [/(?:a)*/]
