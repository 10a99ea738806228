val x : #c [> `A ]
