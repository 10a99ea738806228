let × = 1
