sh -c "virlaopt -nopervasives -c stored.mli && virlaopt -nopervasives -drawlambda -c stored.ml"
