sh -c "cp lib/embedded.ml lib/cmain.c . && virlaopt -output-obj -o vprog.obj embedded.ml && cl /nologo /Femain.exe cmain.c vprog.obj {build}/lib/virla/libasmrun.lib && ./main.exe"
