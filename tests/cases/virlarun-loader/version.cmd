virlarun -version
