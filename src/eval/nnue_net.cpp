// The net built into the program: the build names the file (SACH_NET_FILE, CMake's
// SACH_NET) and the assembler includes its bytes, so that no file is needed at run time.

#ifndef SACH_NET_FILE
#error "SACH_NET_FILE names the net to build in"
#endif

// Aligned for the loader's reads; the end label gives the size.
asm(".section .rodata\n"
    ".balign 64\n"
    ".globl sachEmbeddedNet\n"
    "sachEmbeddedNet:\n"
    ".incbin \"" SACH_NET_FILE
    "\"\n"
    ".globl sachEmbeddedNetEnd\n"
    "sachEmbeddedNetEnd:\n"
    ".previous\n");
