let t = [: ^nothing :]
