virlaopt -i src/deep_records.ml
