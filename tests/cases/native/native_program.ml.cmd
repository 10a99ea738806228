sh -c "virlaopt -nopervasives -c native_program.ml && virlaopt -nopervasives -cclib {build}/lib/virla/libasmrun.lib native_program.zvx -o prog && ./prog"
