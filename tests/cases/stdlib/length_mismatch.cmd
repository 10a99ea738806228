sh -c 'cd units && virlaopt -i length_mismatch.mli'
