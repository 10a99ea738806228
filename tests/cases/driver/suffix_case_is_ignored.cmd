virlaopt -c src/UPPER.ML
