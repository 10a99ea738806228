sh -c "virlaopt -i classes.ml > /dev/null"
