sh -c 'd=$(virlaopt -where); for m in pervasives std_exit list array char string buffer sys obj marshal lazy printexc; do test -f "$d/$m.zvi" || echo "missing $m.zvi"; done; echo checked'
