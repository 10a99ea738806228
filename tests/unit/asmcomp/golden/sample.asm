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
	PUBLIC	_dovoT__f_100
_dovoT__f_100:
	sub	esp, 16
L@0:
	add	eax, ebx
	cmp	eax, 10
	jge	L@1
	inc	eax
	jmp	L@2
L@1:
	cmp	eax, 5
	setg      al
	movzx	eax, al
	mov	DWORD PTR 0[esp], eax
L@2:
	call	_dovoT__g_101
L@3:
L@4:	mov	eax, _dovo_young_ptr
	sub	eax, 12
	mov	_dovo_young_ptr, eax
	cmp	eax, _dovo_young_limit
	jb	L@5
	lea	ecx, [eax+4]
	fld	L@6
	fadd	REAL8 PTR _dovo_extra_params + 0
	fstp	REAL8 PTR 8[esp]
	fldz
	fchs
	fstp	REAL8 PTR 8[esp]
	fld	L@7
	fstp	REAL8 PTR _dovo_extra_params + 0
L@8:
	test	ecx, 1
	jne	L@9
	sar	ecx, 1
	jmp	L@8
	jmp	L@10
L@9:
	mov	eax, ecx
L@10:
	call	L@11
	mov	esp, _dovo_exception_pointer
	pop	_dovo_exception_pointer
	ret
L@11:
	push	_dovo_exception_pointer
	mov	_dovo_exception_pointer, esp
	cmp	eax, ecx
	jbe	L@12
	pop	_dovo_exception_pointer
	add	esp, 4
L@13:
	add    esp, 16
	ret
L@5:	call	_dovo_call_gc
L@14:	jmp	L@4
L@12:	call	_dovo_ml_array_bound_error
	.DATA
L@7     REAL8   07ff0000000000000r
L@6     REAL8   2.5
	.DATA
	PUBLIC	_dovoT
_dovoT LABEL DWORD
	DWORD	2048
L100000003 LABEL	DWORD
	DWORD	1024
L100000004 	REAL8	1.0e10
	REAL8	07ff0000000000000r
	REAL8	0fff8000000000000r
	REAL4	2.
	REAL4	07f800000r
	DWORD	_dovoT__f_100
	DWORD	L100000003
	BYTE	104,105,10
	BYTE	-1
	WORD	300
	ALIGN	8
L100000005 LABEL	DWORD
	.CODE
	PUBLIC	_dovoT__code_end
_dovoT__code_end	LABEL	DWORD
	.DATA
	PUBLIC	_dovoT__data_end
_dovoT__data_end	LABEL	DWORD
	PUBLIC	_dovoT__frametable
_dovoT__frametable	DWORD	2
	DWORD	L@14
	WORD	20
	WORD	1
	WORD	4
	ALIGN	4
	DWORD	L@3
	WORD	20
	WORD	2
	WORD	4
	WORD	3
	ALIGN	4

;External functions

	EXTERN	_dovoT__g_101: PROC
END
