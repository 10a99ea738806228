virlaopt -i src/nested_record_clash.ml
