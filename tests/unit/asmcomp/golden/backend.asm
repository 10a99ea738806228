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
	PUBLIC	_dovoT__pressure_100
_dovoT__pressure_100:
	sub	esp, 32
L@0:
	mov	ecx, eax
	add	ecx, 0
	imul	ecx, ebx
	mov	DWORD PTR 0[esp], ecx
	mov	ecx, eax
	inc	ecx
	imul	ecx, ebx
	mov	DWORD PTR 4[esp], ecx
	mov	ecx, eax
	add	ecx, 2
	imul	ecx, ebx
	mov	DWORD PTR 8[esp], ecx
	mov	ecx, eax
	add	ecx, 3
	imul	ecx, ebx
	mov	DWORD PTR 12[esp], ecx
	mov	ecx, eax
	add	ecx, 4
	imul	ecx, ebx
	mov	DWORD PTR 16[esp], ecx
	mov	ecx, eax
	add	ecx, 5
	imul	ecx, ebx
	mov	DWORD PTR 20[esp], ecx
	mov	ecx, eax
	add	ecx, 6
	imul	ecx, ebx
	mov	DWORD PTR 24[esp], ecx
	mov	ecx, eax
	add	ecx, 7
	imul	ecx, ebx
	mov	DWORD PTR 28[esp], ecx
	call	_dovoT__g_102
L@1:
	mov	eax, DWORD PTR 0[esp]
	mov	ebx, DWORD PTR 4[esp]
	add	eax, ebx
	mov	ebx, DWORD PTR 8[esp]
	add	eax, ebx
	mov	ebx, DWORD PTR 12[esp]
	add	eax, ebx
	mov	ebx, DWORD PTR 16[esp]
	add	eax, ebx
	mov	ebx, DWORD PTR 20[esp]
	add	eax, ebx
	mov	ebx, DWORD PTR 24[esp]
	add	eax, ebx
	mov	ebx, DWORD PTR 28[esp]
	add	eax, ebx
	add    esp, 32
	ret
	.CODE
	ALIGN	4
	PUBLIC	_dovoT__compare_101
_dovoT__compare_101:
	sub	esp, 12
L@2:
	mov	ecx, ebx
	mov	DWORD PTR 8[esp], ecx
	cmp	eax,ecx
	setl      al
	movzx	eax, al
	mov	DWORD PTR 0[esp], eax
	mov	ebx, 1
	mov	DWORD PTR 4[esp], ebx
	mov	eax, ecx
	call	_dovoT__g_102
L@3:
L@4:
	mov	ebx, DWORD PTR 4[esp]
	mov	eax, DWORD PTR 8[esp]
	cmp	ebx,eax
	jge        L@5
	add	ebx, 2
	mov	DWORD PTR 4[esp], ebx
	jmp	L@4
L@5:
	mov	eax, DWORD PTR 0[esp]
	add	eax, ebx
	add    esp, 12
	ret
	.CODE
	ALIGN	4
	PUBLIC	_dovoT__floats_102
_dovoT__floats_102:
	sub	esp, 8
L@6:
	mov	ebx, eax
	fld	REAL8 PTR _dovo_extra_params + 0
	fstp	REAL8 PTR 0[esp]
	fld	REAL8 PTR 0[esp]
	fmul	REAL8 PTR [ebx]
	fld	L@7
	fadd
	fstp	REAL8 PTR 0[esp]
	fld	L@8
	fcomp	REAL8 PTR 0[esp]
	fnstsw	ax
	and	ah, 69
	jne	L@9
	mov	eax, 1
	jmp	L@10
L@9:
	mov	eax, 3
L@10:
	push	ebx
	push	eax
	call	_dovo_check
	add	esp, 8
L@11:	mov	eax, _dovo_young_ptr
	sub	eax, 12
	mov	_dovo_young_ptr, eax
	cmp	eax, _dovo_young_limit
	jb	L@12
	lea	eax, [eax+4]
	mov	DWORD PTR [eax-4],2301
	fld	REAL8 PTR 0[esp]
	fstp	REAL8 PTR [eax]
	add    esp, 8
	ret
L@12:	call	_dovo_call_gc
L@13:	jmp	L@11
	.DATA
L@8     REAL8   1.0e10
L@7     REAL8   2.5
	.CODE
	ALIGN	4
	PUBLIC	_dovoT__deep_103
_dovoT__deep_103:
	sub	esp, 24
L@14:
	fld	REAL8 PTR _dovo_extra_params + 0
	fstp	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fmul
	fadd
	fmul
	fstp	REAL8 PTR 0[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fmul
	fadd
	fmul
	fadd	REAL8 PTR 0[esp]
	fstp	REAL8 PTR 8[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fmul
	fadd
	fmul
	fstp	REAL8 PTR 0[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fld	REAL8 PTR 16[esp]
	fadd	REAL8 PTR 16[esp]
	fmul
	fadd
	fmul
	fadd
	fmul
	fadd
	fmul
	fadd	REAL8 PTR 0[esp]
	fmul	REAL8 PTR 8[esp]
	add    esp, 24
	ret
	.DATA
	PUBLIC	_dovoT
_dovoT LABEL DWORD
	DWORD	1
	.CODE
	PUBLIC	_dovoT__code_end
_dovoT__code_end	LABEL	DWORD
	.DATA
	PUBLIC	_dovoT__data_end
_dovoT__data_end	LABEL	DWORD
	PUBLIC	_dovoT__frametable
_dovoT__frametable	DWORD	3
	DWORD	L@13
	WORD	12
	WORD	0
	ALIGN	4
	DWORD	L@3
	WORD	16
	WORD	0
	ALIGN	4
	DWORD	L@1
	WORD	36
	WORD	0
	ALIGN	4

;External functions

	EXTERN	_dovoT__g_102: PROC
	EXTERN	_dovo_check: PROC
END
