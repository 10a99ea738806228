virlaopt -c -impl /proc/self/mem
