virlaopt -i -nopervasives -principal -w f warn_principal.ml
