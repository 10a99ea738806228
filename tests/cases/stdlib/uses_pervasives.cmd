sh -c 'cd units && virlaopt -c uses_pervasives.mli && ls uses_pervasives.zvi && virlaopt -i uses_pervasives.mli'
