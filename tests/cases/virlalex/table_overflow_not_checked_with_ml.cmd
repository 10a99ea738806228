sh -c 'virlalex -q -ml -o big.ml err_table_overflow.mll && head -c 44 big.ml && echo'
