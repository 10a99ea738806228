let r = [/(?P<x>a)(?P<x>b)/]
