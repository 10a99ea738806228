sh -c "virlaopt -nopervasives -c stored_layouts.mli && virlaopt -nopervasives -drawlambda -c stored_layouts.ml"
