sh tools/gen.sh -q -ml defs/crlf.mll
