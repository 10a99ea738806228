virlarun -x prog
