sh -c "VIRLAC_FLAGS=-g exec sh lib/run.sh {src} exceptions.ml"
