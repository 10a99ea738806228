.386
	.MODEL	FLAT

	EXTERN	_dovo_young_ptr: DWORD
	EXTERN	_dovo_young_limit: DWORD
	EXTERN	_dovo_exception_pointer: DWORD
	EXTERN	_dovo_extra_params: DWORD
	EXTERN	_dovo_call_gc: PROC
	EXTERN	_dovo_c_call: PROC
	EXTERN	_dovo_allocN: PROC
	EXTERN	_dovo_alloc1: PROC
	EXTERN	_dovo_alloc2: PROC
	EXTERN	_dovo_alloc3: PROC
	EXTERN	_dovo_ml_array_bound_error: PROC
	EXTERN	_dovo_raise_exn: PROC
	.CODE
	ALIGN	4
	PUBLIC	_dovoT__f_100
_dovoT__f_100:
	sub	esp, 12
L101:
; moves, spills and reloads
	mov	ebx, eax
	mov	DWORD PTR 4[esp], ebp
	mov	esi, DWORD PTR 0[esp]
	mov	DWORD PTR _dovo_extra_params + 60, eax
	mov	edx, DWORD PTR _dovo_extra_params + 0
	fstp	REAL8 PTR 8[esp]
	fld	REAL8 PTR 16[esp]
	fld	REAL8 PTR _dovo_extra_params + 8
	fstp	REAL8 PTR _dovo_extra_params + 56
; constants
	xor	ecx, ecx
	mov	DWORD PTR 8[esp], 0
	mov	eax, 2147483647
	mov	eax, -7
	fldz
	fld1
	fldz
	fchs
	fld1
	fchs
	fld	L120
	mov	eax, OFFSET _dovoT__g_101
	mov	eax, OFFSET _and
; calls
	call	eax
L102:
	call	DWORD PTR 4[esp]
L103:
	call	_dovoT__g_101
L104:
	mov	eax, OFFSET _div
	call	_dovo_c_call
L105:
	call	_memmove
	sub	esp, 8
	add	esp, 8
	jmp	L101
	add    esp, 12
	jmp	ecx
	add    esp, 12
	jmp	DWORD PTR 4[esp]
	add    esp, 12
	jmp	_dovoT__g_101
; loads and stores
	movzx	eax, BYTE PTR [ebx+3]
	movsx	eax, BYTE PTR [ebx+ecx]
	movzx	ecx, WORD PTR [ebx+ebx-1]
	movsx	ecx, WORD PTR [ebx*4+6]
	mov	edx, DWORD PTR [ebx+ecx*8-4]
	mov	edx, DWORD PTR _dovoT__data+8
	mov	edx, DWORD PTR _dovoT__data
	mov	BYTE PTR [ebx+3], al
	mov	BYTE PTR [ebx+ecx], dl
	mov	WORD PTR [ebx-2], cx
	mov	DWORD PTR [esi+edi*2+8], ebp
	fld	REAL4 PTR [ebx]
	fstp	REAL4 PTR [ebx+4]
	fld	REAL8 PTR [ebx+ecx*8-4]
	fld	REAL8 PTR 8[esp]
	fstp	REAL8 PTR [ebx+ecx*8-4]
; allocation
L106:	mov	eax, _dovo_young_ptr
	sub	eax, 12
	mov	_dovo_young_ptr, eax
	cmp	eax, _dovo_young_limit
	jb	L107
	lea	ebx, [eax+4]
	call	_dovo_alloc1
L108:
        lea     ebx, [eax+4]
	mov	eax, 20
	call	_dovo_allocN
L109:
        lea     ebx, [eax+4]
; integer operations
	add	eax, ebx
	sub	eax, DWORD PTR 4[esp]
	imul	eax, ecx
	imul	esi, DWORD PTR 0[esp]
	and	DWORD PTR 4[esp], ebx
	or	eax, ebx
	xor	eax, ebx
	cdq
	idiv	ecx
	idiv	DWORD PTR 8[esp]
	sal	eax, cl
	shr	DWORD PTR 4[esp], cl
	sar	ebx, cl
	cmp	ebx,ecx
	setl      al
	movzx	ebx, al
	cmp	DWORD PTR 4[esp],ecx
	setbe      al
	movzx	ebx, al
	cmp	ebx, ecx
	jbe	L110
	lea	eax, [ebx+5]
	lea	eax, [ebx+-4]
	inc	ebx
	dec	DWORD PTR 4[esp]
	test   ebx, ebx
	jge	L111
	add	ebx, 7
L111:	sar	ebx, 3
	mov	eax, ebx
	test	eax, eax
	jge	L112
	add	eax, 7
L112:	and	eax, -8
	sub	ebx, eax
	cmp	ebx, 17
	setg      al
	movzx	ecx, al
	cmp	DWORD PTR 8[esp], 17
	jbe	L110
	add	ebx, -3
	sub	DWORD PTR 4[esp], 9
	imul	ecx, 10
	and	ecx, 255
	or	ecx, 1
	xor	ecx, 3
	sal	ecx, 2
	shr	ecx, 1
	sar	DWORD PTR 4[esp], 1
; tests and branches
	test   eax, eax
	jne	L101
	cmp    DWORD PTR 4[esp], 0
	je	L101
	cmp	eax,DWORD PTR 4[esp]
	jl        L101
	cmp	eax,ebx
	jae        L101
	cmp	eax, 5
	jg	L101
	test	eax, 1
	jne	L101
	test	DWORD PTR 4[esp], 1
	je	L101
	cmp	eax, 1
	jb	L101
	je	L102
	jg	L103
	jmp	[eax * 4 + L113]
	.DATA
L113	DWORD	L101
	DWORD	L102
	.CODE
; floating point
	fcompp
	fcomp	REAL8 PTR 8[esp]
	fld	REAL8 PTR 8[esp]
	fcomp	REAL8 PTR 16[esp]
	fnstsw	ax
	and	ah, 69
	cmp	ah, 64
	je	L101
	and	ah, 68
	xor	ah, 64
	jne	L101
	and	ah, 69
	cmp	ah, 1
	je	L101
	and	ah, 69
	dec	ah
	cmp	ah, 64
	jb	L101
	and	ah, 5
	jne	L101
	fchs
	fabs
	fadd
	fsub
	fsubr
	fmul
	fdiv
	fdivr
	fadd	REAL8 PTR 8[esp]
	fsub	REAL8 PTR 8[esp]
	fsubr	REAL8 PTR 8[esp]
	fmul	REAL8 PTR 8[esp]
	fdiv	REAL8 PTR 8[esp]
	fdivr	REAL8 PTR 8[esp]
	fadd	REAL4 PTR [eax+4]
	fdivr	REAL4 PTR [eax+4]
	fild	DWORD PTR 4[esp]
	push	eax
	fild	DWORD PTR [esp]
	add	esp, 4
	sub	esp, 8
	fnstcw	[esp+4]
	mov	ax, [esp+4]
	mov	ah, 12
	mov	[esp], ax
	fldcw	[esp]
	fistp	DWORD PTR 12[esp]
	fistp	DWORD PTR [esp]
	mov	ebx, [esp]
	fldcw	[esp+4]
	add	esp, 8
; specific operations
	lea	eax, DWORD PTR [ebx+ecx*4+8]
	lea	eax, DWORD PTR _dovoT__data+4
	mov	DWORD PTR [eax+4],1025
	mov	DWORD PTR [eax],OFFSET _dovoT__data
	add	DWORD PTR [eax+8],-2
	push	DWORD PTR 12[esp]
	push	DWORD PTR 12[esp]
	sub	esp, 8
	fstp	REAL8 PTR 0[esp]
	push	ebx
	push	DWORD PTR 8[esp]
	push	17
	push	OFFSET _dovoT__data
	push	DWORD PTR [eax+ebx*4]
	push	DWORD PTR [eax+4]
	push	DWORD PTR [eax]
	fadd	REAL8 PTR [eax+ecx*4]
	fld	REAL8 PTR 8[esp]
	fxch	st(1)
	fld1
	fpatan
	fpatan
	fcos
	fldln2
	fxch
	fyl2x
	fldlg2
	fxch
	fyl2x
	fsin
	fsqrt
	fptan
	fstp st(0)
; traps and raise
	call	L114
	push	_dovo_exception_pointer
	mov	_dovo_exception_pointer, esp
	pop	_dovo_exception_pointer
	add	esp, 4
L114:
	call	_dovo_raise_exn
L115:
	mov	esp, _dovo_exception_pointer
	pop	_dovo_exception_pointer
	ret
	add    esp, 12
	ret
; out-of-line code
L107:	call	_dovo_call_gc
L116:	jmp	L106
L110:	call	_dovo_ml_array_bound_error
L117:
	.DATA
L120     REAL8   2.5
	.CODE
	PUBLIC	_dovoT__g_101
_dovoT__g_101:
	ret
	.DATA
	PUBLIC	_dovoT__data
_dovoT__data LABEL DWORD
	DWORD	1
	DWORD	2
	DWORD	3
END
