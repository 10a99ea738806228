let twice = Pa.greeting ^ ", twice " ^ Pa.greeting
