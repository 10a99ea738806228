sh -c "python3 tools/nested_alt.py 20000 > deep.mll && ulimit -v 1000000 && exec virlalex -o deep.ml deep.mll"
