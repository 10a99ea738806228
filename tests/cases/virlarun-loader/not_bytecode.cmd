virlarun README
