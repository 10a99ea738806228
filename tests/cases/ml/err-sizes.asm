.386
	.MODEL	FLAT
	.CODE
	mov	ax, DWORD PTR [eax]
END
