virlaopt -i src/deep_records_bad.ml
