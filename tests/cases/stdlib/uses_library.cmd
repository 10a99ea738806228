sh -c 'cd units && virlaopt -i uses_library.ml'
