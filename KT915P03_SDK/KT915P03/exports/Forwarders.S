/*
 * The facade's exports: one stub per name, in the order of the entry table
 * (KT915P03_Exports.h: Harvex's, the two without a target, Pellora's). A
 * stub puts its index in %r11 and goes to kt915p03_forward, which keeps
 * every argument register, asks velm_kt915p03_entry for the function to
 * run (bringing Harvex and Pellora in on the first call), puts the
 * arguments back and jumps there: the caller's stack, its arguments beyond
 * the registers among them, reaches the function as it was, and its result
 * is the caller's. The entry is never null: a facade without its libraries,
 * or a library without the name, answers with a function that returns the
 * code of that failure.
 */
#include "KT915P03_Exports.h"

    .text

    .p2align 4
    .type kt915p03_forward, @function
kt915p03_forward:
    .cfi_startproc
    pushq %rdi
    .cfi_adjust_cfa_offset 8
    pushq %rsi
    .cfi_adjust_cfa_offset 8
    pushq %rdx
    .cfi_adjust_cfa_offset 8
    pushq %rcx
    .cfi_adjust_cfa_offset 8
    pushq %r8
    .cfi_adjust_cfa_offset 8
    pushq %r9
    .cfi_adjust_cfa_offset 8
    pushq %rax
    .cfi_adjust_cfa_offset 8
    subq $128, %rsp
    .cfi_adjust_cfa_offset 128
    movdqu %xmm0, 0(%rsp)
    movdqu %xmm1, 16(%rsp)
    movdqu %xmm2, 32(%rsp)
    movdqu %xmm3, 48(%rsp)
    movdqu %xmm4, 64(%rsp)
    movdqu %xmm5, 80(%rsp)
    movdqu %xmm6, 96(%rsp)
    movdqu %xmm7, 112(%rsp)
    movl %r11d, %edi
    call velm_kt915p03_entry
    movq %rax, %r11
    movdqu 0(%rsp), %xmm0
    movdqu 16(%rsp), %xmm1
    movdqu 32(%rsp), %xmm2
    movdqu 48(%rsp), %xmm3
    movdqu 64(%rsp), %xmm4
    movdqu 80(%rsp), %xmm5
    movdqu 96(%rsp), %xmm6
    movdqu 112(%rsp), %xmm7
    addq $128, %rsp
    .cfi_adjust_cfa_offset -128
    popq %rax
    .cfi_adjust_cfa_offset -8
    popq %r9
    .cfi_adjust_cfa_offset -8
    popq %r8
    .cfi_adjust_cfa_offset -8
    popq %rcx
    .cfi_adjust_cfa_offset -8
    popq %rdx
    .cfi_adjust_cfa_offset -8
    popq %rsi
    .cfi_adjust_cfa_offset -8
    popq %rdi
    .cfi_adjust_cfa_offset -8
    jmp *%r11
    .cfi_endproc
    .size kt915p03_forward, .-kt915p03_forward

    .set kt915p03_index, 0

#define KT915P03_STUB(name)                                   \
    .globl name; .type name, @function; .p2align 4; name:    \
    .cfi_startproc; movl $kt915p03_index, %r11d;             \
    jmp kt915p03_forward; .cfi_endproc; .size name, .-name;  \
    .set kt915p03_index, kt915p03_index + 1;

KT_FACADE_HARVEX_EXPORTS(KT915P03_STUB)
KT_FACADE_UNTARGETED_EXPORTS(KT915P03_STUB)
KT_FACADE_PELLORA_EXPORTS(KT915P03_STUB)

    .section .note.GNU-stack, "", @progbits
