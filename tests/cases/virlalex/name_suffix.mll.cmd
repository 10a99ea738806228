sh tools/gen.sh -q name_suffix.mll
