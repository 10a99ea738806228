virlaopt -c unbound_in_pervasives.mli
