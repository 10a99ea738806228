sh -c "python3 lib/many_items.py 40000 > many.ml && exec sh lib/run.sh {src} many.ml"
