sh -c "python3 tools/repeated_optional.py 2000 > opt.mll && ulimit -t 20 && exec virlalex -o opt.ml opt.mll"
