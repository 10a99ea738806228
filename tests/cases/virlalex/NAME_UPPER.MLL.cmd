sh tools/gen.sh -q NAME_UPPER.MLL
