#include "platform/core/LazyLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#if !defined(__x86_64__)
#error "The trampolines of lazily loaded libraries are written for x86-64."
#endif

namespace {

[[noreturn]] void libraryMissing(const char* file, const char* what) {
    std::fprintf(stderr, "%s could not be loaded: %s\n", file, what ? what : "unknown error");
    std::abort();
}

void load(platform::LazyLibrary* library) {
    void* handle = dlopen(library->file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) libraryMissing(library->file, dlerror());
    for (size_t i = 0; i < library->count; ++i) {
        void* function = dlsym(handle, library->names[i]);
        if (!function) libraryMissing(library->file, dlerror());
        std::atomic_ref<void*>(library->slots[i]).store(function, std::memory_order_release);
    }
}

}  // namespace

void* sonvale_lazy_resolve(platform::LazyLibrary* library, size_t index) {
    std::call_once(library->loaded, load, library);
    return std::atomic_ref<void*>(library->slots[index]).load(std::memory_order_acquire);
}

// A trampoline whose slot is still empty puts its library in %r11, pushes its slot's index and
// jumps here: the stack holds the index above the caller's return address, and every argument
// register is still the caller's. Saves the integer argument registers, %rax (the vector register
// count of a variadic call) and %xmm0-%xmm7, calls the resolver on a 16-byte aligned stack,
// restores them, drops the index and jumps to the function, which returns straight to the caller.
asm(R"(
    .text
    .p2align 4
    .globl sonvale_lazy_resolve_and_jump
    .hidden sonvale_lazy_resolve_and_jump
    .type sonvale_lazy_resolve_and_jump, @function
sonvale_lazy_resolve_and_jump:
    .cfi_startproc
    .cfi_adjust_cfa_offset 8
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
    subq $136, %rsp
    .cfi_adjust_cfa_offset 136
    movdqu %xmm0, 0(%rsp)
    movdqu %xmm1, 16(%rsp)
    movdqu %xmm2, 32(%rsp)
    movdqu %xmm3, 48(%rsp)
    movdqu %xmm4, 64(%rsp)
    movdqu %xmm5, 80(%rsp)
    movdqu %xmm6, 96(%rsp)
    movdqu %xmm7, 112(%rsp)
    movq %r11, %rdi
    movq 192(%rsp), %rsi
    call sonvale_lazy_resolve@PLT
    movq %rax, %r11
    movdqu 0(%rsp), %xmm0
    movdqu 16(%rsp), %xmm1
    movdqu 32(%rsp), %xmm2
    movdqu 48(%rsp), %xmm3
    movdqu 64(%rsp), %xmm4
    movdqu 80(%rsp), %xmm5
    movdqu 96(%rsp), %xmm6
    movdqu 112(%rsp), %xmm7
    addq $136, %rsp
    .cfi_adjust_cfa_offset -136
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
    addq $8, %rsp
    .cfi_adjust_cfa_offset -8
    jmp *%r11
    .cfi_endproc
    .size sonvale_lazy_resolve_and_jump, .-sonvale_lazy_resolve_and_jump
)");
