let s = "abc\300def"
