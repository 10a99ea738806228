type 'a t = 'a constraint 'a = [> `awtfwfj ] constraint 'a = [> `agrygle ]
