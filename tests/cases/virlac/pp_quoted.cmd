sh -c "cp lib/spaced.mli \"my unit.mli\" && virlac -nopervasives -pp cat -c \"my unit.mli\" && echo parsed"
