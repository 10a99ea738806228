.386
	.MODEL	FLAT

	EXTERN _dovo_young_ptr: DWORD
	EXTERN _dovo_young_limit: DWORD
	EXTERN _dovo_exception_pointer: DWORD
	EXTERN _dovo_extra_params: DWORD
	EXTERN _dovo_call_gc: PROC
	EXTERN _dovo_c_call: PROC
	EXTERN _dovo_allocN: PROC
	EXTERN _dovo_alloc1: PROC
	EXTERN _dovo_alloc2: PROC
	EXTERN _dovo_alloc3: PROC
	EXTERN _dovo_ml_array_bound_error: PROC
	EXTERN _dovo_raise_exn: PROC
	.DATA
	PUBLIC	_dovoT__data_begin
_dovoT__data_begin	LABEL	DWORD
	.CODE
	PUBLIC	_dovoT__code_begin
_dovoT__code_begin	LABEL	DWORD
	.CODE
	ALIGN	4
	PUBLIC	_dovoT__templates_100
_dovoT__templates_100:
	sub	esp, 20
L@0:
	imul	eax, DWORD PTR 0[esp]
	cdq
	idiv	ecx
	sal	eax, cl
	cmp	eax, ecx
	jbe	L@1
	cmp	eax, 12
	jbe	L@1
	test   eax, eax
	jge	L@2
	add	eax, 7
L@2:	sar	eax, 3
	mov	eax, edx
	test	eax, eax
	jge	L@3
	add	eax, 3
L@3:	and	eax, -4
	sub	edx, eax
	dec	eax
	dec	eax
	shr	ecx, 3
	movsx	eax, WORD PTR [ebx+ecx*4+8]
	fld	REAL4 PTR _dovoT-4
	fstp	REAL8 PTR 4[esp]
	mov	BYTE PTR [ecx+ecx], dl
	fld	REAL8 PTR 4[esp]
	fstp	REAL8 PTR [ebx+8]
	mov	WORD PTR [ebx+eax+2], cx
	fld	REAL8 PTR 4[esp]
	sub	esp, 8
	fnstcw	[esp+4]
	mov	ax, [esp+4]
	mov	ah, 12
	mov	[esp], ax
	fldcw	[esp]
	fistp	DWORD PTR 8[esp]
	fldcw	[esp+4]
	add	esp, 8
	fld	REAL8 PTR 4[esp]
	sub	esp, 8
	fnstcw	[esp+4]
	mov	ax, [esp+4]
	mov	ah, 12
	mov	[esp], ax
	fldcw	[esp]
	fistp	DWORD PTR [esp]
	mov	eax, [esp]
	fldcw	[esp+4]
	add	esp, 8
	push	eax
	fild	DWORD PTR [esp]
	add	esp, 4
	fchs
	fld	REAL8 PTR 12[esp]
	fabs
	fsubr	REAL8 PTR 4[esp]
	fdivr	REAL8 PTR 12[esp]
	fstp	REAL8 PTR 12[esp]
	lea	eax, DWORD PTR [ebx+ecx+4]
	mov	DWORD PTR [ebx+4],7
	mov	DWORD PTR [ebx+8],OFFSET _dovoT
	add	DWORD PTR _dovoT+4,2
	push	5
	push	OFFSET _dovoT
	fild	QWORD PTR [ebx]
	sub	esp, 8
	fistp	QWORD PTR 0[esp]
	sub	esp, 8
	fstp	REAL8 PTR 0[esp]
	fild	QWORD PTR 28[esp]
	sub	esp, 8
	fistp	QWORD PTR 0[esp]
	push	eax
	call	_memcpy
	add	esp, 36
	fld	REAL8 PTR 4[esp]
	fsubr	REAL4 PTR [ebx+4]
	fld	REAL8 PTR 4[esp]
	fxch	st(1)
	fpatan
	fstp	REAL8 PTR 4[esp]
	mov	eax, OFFSET _dovo_alloc_thing
	call	_dovo_c_call
L@4:
	call	ecx
L@5:
	mov	eax, 20
	call	_dovo_allocN
L@6:
        lea     ebx, [eax+4]
	fld	REAL8 PTR 4[esp]
	fcomp	REAL8 PTR 12[esp]
	fnstsw	ax
	and	ah, 69
	dec	ah
	cmp	ah, 64
	jb	L@7
	mov	DWORD PTR 0[esp], 0
L@7:
	test	ecx, 1
	jne	L@8
	mov	eax, OFFSET _dovoT
L@8:
	cmp	eax,DWORD PTR 0[esp]
	jb        L@9
	fld	L@10
L@9:
	cmp	eax, 1
	je	L@11
	jg	L@12
L@13:
	mov	eax, 1
	jmp	L@14
L@11:
	mov	eax, 2
	jmp	L@14
L@12:
	mov	eax, 3
L@14:
	jmp	[ecx * 4 + L@15]
	.DATA
L@15	DWORD	L@16
	DWORD	L@17
	DWORD	L@17
	DWORD	L@16
	.CODE
L@16:
	mov	eax, 5
	jmp	L@18
L@17:
	mov	esp, _dovo_exception_pointer
	pop	_dovo_exception_pointer
	ret
L@18:
	add    esp, 20
	jmp	ecx
L@1:	call	_dovo_ml_array_bound_error
	.DATA
L@10     REAL8   0.25
	.CODE
	PUBLIC	_dovoT__code_end
_dovoT__code_end	LABEL	DWORD
	.DATA
	PUBLIC	_dovoT__data_end
_dovoT__data_end	LABEL	DWORD
	PUBLIC	_dovoT__frametable
_dovoT__frametable	DWORD	3
	DWORD	L@6
	WORD	24
	WORD	0
	ALIGN	4
	DWORD	L@5
	WORD	24
	WORD	0
	ALIGN	4
	DWORD	L@4
	WORD	24
	WORD	0
	ALIGN	4

;External functions

	EXTERN	_dovoT: PROC
	EXTERN	_dovo_alloc_thing: PROC
	EXTERN	_memcpy: PROC
END
