/* Preloaded into the i386 Wine loader when it runs under qemu's user-mode
 * emulator. qemu 7.2 takes MAP_FIXED_NOREPLACE as a mere hint and maps
 * elsewhere; Wine's address-space reservation then probes tens of thousands
 * of addresses and a start takes a minute. Here the flag behaves as the
 * kernel gives it: a mapping that did not land at the address asked for is
 * undone and fails with EEXIST.
 *
 * Built freestanding (there are no i386 development files on the host) and
 * linked against the i386 libc only for errno; it makes the mmap2 and
 * munmap system calls itself. */

typedef unsigned int size_t;
typedef long off_t;
typedef long long off64_t;

#define MAP_FIXED 0x10
#define MAP_FIXED_NOREPLACE 0x100000
#define EEXIST 17
#define EINVAL 22
#define PAGE_SHIFT 12
#define SYS_munmap 91
#define SYS_mmap2 192

extern int *__errno_location(void);

/* mmap2 takes six arguments, the last in %ebp: plain assembly, cdecl. */
long mapfix_sys_mmap2(void *addr, size_t len, int prot, int flags, int fd, unsigned long pgoff);
__asm__(".text\n"
        ".type mapfix_sys_mmap2, @function\n"
        "mapfix_sys_mmap2:\n"
        "  push %ebp\n"
        "  push %edi\n"
        "  push %esi\n"
        "  push %ebx\n"
        "  mov 20(%esp), %ebx\n"
        "  mov 24(%esp), %ecx\n"
        "  mov 28(%esp), %edx\n"
        "  mov 32(%esp), %esi\n"
        "  mov 36(%esp), %edi\n"
        "  mov 40(%esp), %ebp\n"
        "  mov $192, %eax\n"
        "  int $0x80\n"
        "  pop %ebx\n"
        "  pop %esi\n"
        "  pop %edi\n"
        "  pop %ebp\n"
        "  ret\n"
        ".size mapfix_sys_mmap2, .-mapfix_sys_mmap2\n");

static long sys_munmap(void *addr, size_t len) {
  long ret;
  __asm__ volatile("int $0x80" : "=a"(ret) : "a"(SYS_munmap), "b"(addr), "c"(len) : "memory");
  return ret;
}

static void *fail(int err) {
  *__errno_location() = err;
  return (void *)-1;
}

static void *map(void *addr, size_t len, int prot, int flags, int fd, off64_t off) {
  if (off & ((1 << PAGE_SHIFT) - 1)) return fail(EINVAL);
  long r = mapfix_sys_mmap2(addr, len, prot, flags, fd, (unsigned long)(off >> PAGE_SHIFT));
  if ((unsigned long)r > -4096UL) return fail((int)-r);
  if ((flags & MAP_FIXED_NOREPLACE) && !(flags & MAP_FIXED) && (void *)r != addr) {
    sys_munmap((void *)r, len);
    return fail(EEXIST);
  }
  return (void *)r;
}

__attribute__((visibility("default"))) void *mmap(void *addr, size_t len, int prot, int flags,
                                                  int fd, off_t off) {
  return map(addr, len, prot, flags, fd, (off64_t)(unsigned long)off);
}

__attribute__((visibility("default"))) void *mmap64(void *addr, size_t len, int prot, int flags,
                                                    int fd, off64_t off) {
  return map(addr, len, prot, flags, fd, off);
}
