sh -c "virlaopt -nopervasives -S -c families.ml && cat families.asm && head -c 4 families.obj | od -An -tx1"
