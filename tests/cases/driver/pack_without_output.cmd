virlaopt -pack a.zvx b.zvx
