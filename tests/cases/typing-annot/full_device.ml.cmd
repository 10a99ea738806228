sh -c 'ln -s /dev/full full_device.annot; virlaopt -dtypes -i -nopervasives full_device.ml; echo "exit $?"'
