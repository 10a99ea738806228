.386
	.MODEL	FLAT
	.CODE
	call	printf
END
