// The web engine's library is loaded on the first call of one of its functions, not before main():
// its load and relocation take longer than the rest of the program's start together, and a
// program that shows no web view never needs it.
//
// Each function the platform calls (engine-symbols.txt) is defined here by a generated
// trampoline (EngineTrampolines.cpp) that jumps through a slot of sonvale_engine_slots. A slot
// still empty sends the call to sonvale_engine_resolve_and_jump below, which keeps the call's
// argument registers, has every slot filled once (dlopen and dlsym), and jumps on to the function
// as if it had been called directly.

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#if !defined(__x86_64__)
#error "The web engine's trampolines are written for x86-64."
#endif

namespace platform::web {
extern const char* const kEngineSymbolNames[];
extern const size_t kEngineSymbolCount;
extern const char* const kEngineLibrary;
}  // namespace platform::web

extern "C" {
extern void* sonvale_engine_slots[];
__attribute__((visibility("hidden"), used)) void* sonvale_engine_resolve(size_t index);
}

namespace {

[[noreturn]] void engineMissing(const char* what) {
    std::fprintf(stderr, "The web engine could not be loaded: %s\n", what ? what : "unknown error");
    std::abort();
}

void loadEngine() {
    using namespace platform::web;
    void* library = dlopen(kEngineLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) engineMissing(dlerror());
    for (size_t i = 0; i < kEngineSymbolCount; ++i) {
        void* function = dlsym(library, kEngineSymbolNames[i]);
        if (!function) engineMissing(dlerror());
        std::atomic_ref<void*>(sonvale_engine_slots[i]).store(function, std::memory_order_release);
    }
}

}  // namespace

// Called from the assembly below with the slot's index; returns the function to jump to.
void* sonvale_engine_resolve(size_t index) {
    static std::once_flag once;
    std::call_once(once, loadEngine);
    return std::atomic_ref<void*>(sonvale_engine_slots[index]).load(std::memory_order_acquire);
}

// Entered by a jump from a trampoline that pushed its slot's index, so the stack holds the index
// above the caller's return address and every argument register is still the caller's. Saves the
// integer argument registers, %rax (the vector register count of a variadic call) and
// %xmm0-%xmm7, calls the resolver on a 16-byte aligned stack, restores them, drops the index and
// jumps to the function: it returns straight to the caller.
asm(R"(
    .text
    .p2align 4
    .globl sonvale_engine_resolve_and_jump
    .hidden sonvale_engine_resolve_and_jump
    .type sonvale_engine_resolve_and_jump, @function
sonvale_engine_resolve_and_jump:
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
    movq 192(%rsp), %rdi
    call sonvale_engine_resolve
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
    .size sonvale_engine_resolve_and_jump, .-sonvale_engine_resolve_and_jump
)");
