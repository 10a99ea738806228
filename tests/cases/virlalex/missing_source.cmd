sh tools/gen.sh -q nosuchfile.mll
