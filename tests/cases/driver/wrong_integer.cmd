virlaopt -inline many
