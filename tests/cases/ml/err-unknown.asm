.386
	.MODEL	FLAT
	.CODE
	mov	eax, 1
	frobnicate	eax
END
