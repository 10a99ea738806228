python3 units/zvi_items.py Builtintypes Printf Format DovointernalOO Rtype XGprint Stack Regexp
