sh -c 'cd units && virlaopt -i length.mli && virlaopt -c length.mli && ls length.zvi'
