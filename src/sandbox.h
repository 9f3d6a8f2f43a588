// The sandbox nuit enters once file.txt is open, before its first read:
// with Landlock, every right the running kernel can take away but reading
// files and directories is denied everywhere.  From then on the process
// can still read any file (the zone file, which TZ may name anywhere,
// /dev/stdin and /dev/fd/N included), and read, write and close the
// descriptors it holds; it can no longer write, truncate, create, remove,
// rename or link a file by name, execute anything, use a device's ioctls,
// bind or connect a TCP port, reach an abstract UNIX socket outside the
// sandbox or signal a process outside it, as far as the kernel's Landlock
// ABI, and the kernel headers nuit was built with, know each right.
//
// UDP and UNIX pathname sockets are not Landlock's to deny (a pathname
// socket's file cannot be made, though): nuit opens no socket, and a
// system-call filter that could close them would have to be kept right for
// every architecture's numbering, which qemu-user cannot even test.
#ifndef NUIT_SANDBOX_H
#define NUIT_SANDBOX_H

namespace nuit {

enum class sandbox_result {
    restricted,  // the process is sandboxed
    unavailable, // no Landlock: an old kernel, one that has it off, an emulator
    failed,      // Landlock is there and a call failed (EMFILE, say)
};

// The Landlock ABI version sandbox() uses: the running kernel's, as far as
// the headers nuit was built with know its rights; 0 without Landlock.
int landlock_abi();

// Enters the sandbox, for this process and every process it would start.
// Not being sandboxed is no failure of the job: nuit runs as before, and
// reports nothing (sandbox.cpp says why).
sandbox_result sandbox();

} // namespace nuit

#endif
