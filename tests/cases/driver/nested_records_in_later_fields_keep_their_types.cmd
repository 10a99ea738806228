virlaopt -i src/nested_record_fields.ml
