/* Entry points between compiled code and the runtime (ELF i386, cdecl).

   Compiled code keeps values in all seven integer registers and calls the
   runtime here with its arguments in registers. Every entry that can reach
   the collector first records the stack context: the return address into
   compiled code (dovo_last_return_address) and the stack pointer just above
   it (dovo_bottom_of_stack); the collector walks the compiled frames from
   there with the frame descriptors. The register block of the GC entries
   (eax, ebx, ecx, edx, esi, edi, ebp from the lower address) is pointed to
   by dovo_gc_regs, so that the collector can update the values it moves.

   A trap frame is two words: the previous dovo_exception_pointer, then the
   handler's address. A raise loads the stack pointer from
   dovo_exception_pointer, pops the previous value back into it and returns
   into the handler with the exception in eax. */

        .text

/* Saves the registers, runs the collector's C part on a 16-byte aligned
   stack and restores the registers, as the collector left them. The caller
   has recorded the stack context. */
        .p2align 4
.Lsave_and_collect:
        pushl   %ebp
        pushl   %edi
        pushl   %esi
        pushl   %edx
        pushl   %ecx
        pushl   %ebx
        pushl   %eax
        movl    %esp, dovo_gc_regs
        movl    %esp, %ebp
        andl    $-16, %esp
        call    dovo_garbage_collection
        movl    %ebp, %esp
        popl    %eax
        popl    %ebx
        popl    %ecx
        popl    %edx
        popl    %esi
        popl    %edi
        popl    %ebp
        ret

/* Records the stack context of a call whose return address is OFF bytes
   above the stack pointer; eax is free. */
.macro  record_context off
        movl    \off(%esp), %eax
        movl    %eax, dovo_last_return_address
        leal    \off+4(%esp), %eax
        movl    %eax, dovo_bottom_of_stack
.endm

        .globl  dovo_call_gc
        .type   dovo_call_gc, @function
        .p2align 4
dovo_call_gc:
        record_context 0
        call    .Lsave_and_collect
        ret

/* dovo_allocN: eax bytes, header included; returns the header's address in
   eax. dovo_alloc1..3 take 8, 12 and 16 bytes. The slow path leaves the
   young pointer lowered by the request while the collector runs (so that
   the minor heap counts as exhausted) and then retries. */
.macro  alloc_fixed name, bytes
        .globl  \name
        .type   \name, @function
        .p2align 4
\name:
        movl    dovo_young_ptr, %eax
        subl    $\bytes, %eax
        movl    %eax, dovo_young_ptr
        cmpl    dovo_young_limit, %eax
        jb      1f
        ret
1:      record_context 0
        call    .Lsave_and_collect
        jmp     \name
.endm

        alloc_fixed dovo_alloc1, 8
        alloc_fixed dovo_alloc2, 12
        alloc_fixed dovo_alloc3, 16

        .globl  dovo_allocN
        .type   dovo_allocN, @function
        .p2align 4
dovo_allocN:
        pushl   %eax
        movl    dovo_young_ptr, %eax
        subl    (%esp), %eax
        movl    %eax, dovo_young_ptr
        cmpl    dovo_young_limit, %eax
        jb      1f
        addl    $4, %esp
        ret
1:      record_context 4
        call    .Lsave_and_collect
        popl    %eax
        jmp     dovo_allocN

/* eax: a C function whose arguments are on the stack. The return address
   into compiled code moves from the stack to dovo_last_return_address, so
   that the function sees its arguments where a direct call puts them.
   A C function that allocates may have run a minor collection, which lowers
   the young limit again: a signal recorded meanwhile would wait for the
   minor heap to fill. So when one is pending on return the collector's entry
   runs the handlers here, as at an allocation of compiled code, with the
   function's result kept as a root. Every register is dead after the call
   but eax, the result. Callbacks run by the function restore the stack
   context, so dovo_last_return_address still holds the return address. */
        .globl  dovo_c_call
        .type   dovo_c_call, @function
        .p2align 4
dovo_c_call:
        popl    dovo_last_return_address
        movl    %esp, dovo_bottom_of_stack
        call    *%eax
        cmpl    $0, dovo_signals_are_pending
        jne     1f
        pushl   dovo_last_return_address
        ret
1:      movl    %esp, %ebp
        andl    $-16, %esp
        subl    $12, %esp
        pushl   %eax
        call    dovo_garbage_collection_after_c_call
        movl    %ebp, %esp
        pushl   dovo_last_return_address
        ret

/* Raising from compiled code: the exception is in eax. With backtraces on,
   the frames from the raise to the handler are recorded first (all
   registers but eax are dead here). */
        .globl  dovo_raise_exn
        .type   dovo_raise_exn, @function
        .p2align 4
dovo_raise_exn:
        cmpl    $0, dovo_backtrace_active
        je      1f
        movl    %eax, %esi
        movl    (%esp), %edx
        leal    4(%esp), %ecx
        pushl   dovo_exception_pointer
        pushl   %ecx
        pushl   %edx
        pushl   %eax
        call    dovo_stash_backtrace
        movl    %esi, %eax
1:      movl    dovo_exception_pointer, %esp
        popl    dovo_exception_pointer
        ret

/* Raising from C: dovo_raise_exception (exn). */
        .globl  dovo_raise_exception
        .type   dovo_raise_exception, @function
        .p2align 4
dovo_raise_exception:
        movl    4(%esp), %eax
        cmpl    $0, dovo_backtrace_active
        je      1f
        movl    %eax, %esi
        pushl   dovo_exception_pointer
        pushl   dovo_bottom_of_stack
        pushl   dovo_last_return_address
        pushl   %eax
        call    dovo_stash_backtrace
        movl    %esi, %eax
1:      movl    dovo_exception_pointer, %esp
        popl    dovo_exception_pointer
        ret

/* Where the stack-overflow handler resumes the faulting code: the stack
   pointer still lies in the exhausted region, so nothing is pushed before
   the stack is cut back to the innermost trap. */
        .globl  dovo_stack_overflow_resume
        .type   dovo_stack_overflow_resume, @function
        .p2align 4
dovo_stack_overflow_resume:
        movl    $dovo_bucket_Stack_overflow, %eax
        movl    dovo_exception_pointer, %esp
        popl    dovo_exception_pointer
        ret

/* The bound-check failure of compiled code: the x87 stack is emptied and
   the static bucket raised through C. */
        .globl  dovo_ml_array_bound_error
        .type   dovo_ml_array_bound_error, @function
        .p2align 4
dovo_ml_array_bound_error:
        ffree   %st(0)
        ffree   %st(1)
        ffree   %st(2)
        ffree   %st(3)
        ffree   %st(4)
        ffree   %st(5)
        ffree   %st(6)
        ffree   %st(7)
        movl    $dovo_array_bound_error, %eax
        jmp     dovo_c_call

/* Entering compiled code from C. Each entry pushes the callee-saved
   registers, then (at .Lenter) the callback frame: the saved dovo_gc_regs,
   dovo_last_return_address and dovo_bottom_of_stack, and a trap whose
   handler turns an escaping exception into an exception result (bit 1
   set). esi holds the code to call. */
        .globl  dovo_start_program
        .type   dovo_start_program, @function
        .p2align 4
dovo_start_program:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        movl    $dovo_program, %esi
.Lenter:
        pushl   dovo_gc_regs
        pushl   dovo_last_return_address
        pushl   dovo_bottom_of_stack
        pushl   $.Lexception_result
        pushl   dovo_exception_pointer
        movl    %esp, dovo_exception_pointer
        call    *%esi
.Lcallback_return:
        popl    dovo_exception_pointer
        addl    $4, %esp
.Lleave:
        popl    dovo_bottom_of_stack
        popl    dovo_last_return_address
        popl    dovo_gc_regs
        popl    %ebp
        popl    %edi
        popl    %esi
        popl    %ebx
        ret
.Lexception_result:
        orl     $2, %eax
        jmp     .Lleave

/* dovo_callback_exn (closure, arg): eax = arg, ebx = closure. */
        .globl  dovo_callback_exn
        .type   dovo_callback_exn, @function
        .p2align 4
dovo_callback_exn:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        movl    20(%esp), %ebx
        movl    24(%esp), %eax
        movl    (%ebx), %esi
        jmp     .Lenter

/* dovo_callback2_exn (closure, a1, a2): eax, ebx = the arguments, ecx =
   the closure, through the generic application of arity 2. */
        .globl  dovo_callback2_exn
        .type   dovo_callback2_exn, @function
        .p2align 4
dovo_callback2_exn:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        movl    20(%esp), %ecx
        movl    24(%esp), %eax
        movl    28(%esp), %ebx
        movl    $dovo_apply2, %esi
        jmp     .Lenter

/* dovo_callback3_exn (closure, a1, a2, a3): eax, ebx, ecx, edx = closure. */
        .globl  dovo_callback3_exn
        .type   dovo_callback3_exn, @function
        .p2align 4
dovo_callback3_exn:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        movl    20(%esp), %edx
        movl    24(%esp), %eax
        movl    28(%esp), %ebx
        movl    32(%esp), %ecx
        movl    $dovo_apply3, %esi
        jmp     .Lenter

/* The runtime's own frame table: the return address of the call into
   compiled code, marked as a callback frame (size 0xFFFF). */
        .data
        .globl  dovo_system__frametable
        .p2align 2
dovo_system__frametable:
        .long   1
        .long   .Lcallback_return
        .word   -1
        .word   0

        .section .note.GNU-stack,"",@progbits
