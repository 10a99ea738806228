sh -c "ulimit -v 1000000; exec sh tools/gen.sh err_too_many_states.mll"
