# The built-in method forms of stdlib/method_forms.def against the object
# library's impl type and description reader (and the class translation
# when it exists).
add_test(NAME oo_method_forms
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/oo/method_forms.py)
set_tests_properties(oo_method_forms PROPERTIES LABELS "stdlib")
