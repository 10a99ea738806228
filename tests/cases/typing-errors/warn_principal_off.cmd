virlaopt -i -nopervasives -w f warn_principal.ml
