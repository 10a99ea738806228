env -u WENDLELIB -u VIRLALIB sh -c 'virlaopt -where > out; c=$?; sed "s#$VIRLA_BUILD#BUILD#" out; exit $c'
