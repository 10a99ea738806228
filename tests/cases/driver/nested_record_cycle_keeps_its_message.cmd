virlaopt -i src/nested_record_cycle.ml
