sh -c "virlarun -p | sed -n '1p;249p;250p'"
