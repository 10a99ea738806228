sh tools/gen.sh -q name_other.lex
