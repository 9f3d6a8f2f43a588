#include "sandbox.h"

#include <cstdint>

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#if __has_include(<linux/landlock.h>) && defined(SYS_landlock_create_ruleset)
#include <linux/landlock.h>
#define NUIT_LANDLOCK 1
#endif

namespace nuit {

#ifdef NUIT_LANDLOCK

namespace {

// The highest ABI whose rights the kernel headers of this build name: a
// right they do not name cannot be handled, whatever the kernel knows.
constexpr int header_abi =
#if defined(LANDLOCK_SCOPE_SIGNAL)
    6;
#elif defined(LANDLOCK_ACCESS_FS_IOCTL_DEV)
    5;
#elif defined(LANDLOCK_ACCESS_NET_BIND_TCP)
    4;
#elif defined(LANDLOCK_ACCESS_FS_TRUNCATE)
    3;
#elif defined(LANDLOCK_ACCESS_FS_REFER)
    2;
#else
    1;
#endif

// Every right of ABI `abi` but reading files and directories.
landlock_ruleset_attr denied_rights(int abi)
{
    landlock_ruleset_attr attr{};
    attr.handled_access_fs =
        LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
        LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
        LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK |
        LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
#ifdef LANDLOCK_ACCESS_FS_REFER
    if (abi >= 2)
        attr.handled_access_fs |= LANDLOCK_ACCESS_FS_REFER;
#endif
#ifdef LANDLOCK_ACCESS_FS_TRUNCATE
    if (abi >= 3)
        attr.handled_access_fs |= LANDLOCK_ACCESS_FS_TRUNCATE;
#endif
#ifdef LANDLOCK_ACCESS_NET_BIND_TCP
    if (abi >= 4)
        attr.handled_access_net = LANDLOCK_ACCESS_NET_BIND_TCP | LANDLOCK_ACCESS_NET_CONNECT_TCP;
#endif
#ifdef LANDLOCK_ACCESS_FS_IOCTL_DEV
    if (abi >= 5)
        attr.handled_access_fs |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
#endif
#ifdef LANDLOCK_SCOPE_SIGNAL
    if (abi >= 6)
        attr.scoped = LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET | LANDLOCK_SCOPE_SIGNAL;
#endif
    return attr;
}

} // namespace

int landlock_abi()
{
    // ENOSYS without Landlock, EOPNOTSUPP where it is turned off; an
    // emulator that does not pass the call on answers ENOSYS too.
    const long kernel_abi =
        ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (kernel_abi < 1)
        return 0;
    return kernel_abi < header_abi ? static_cast<int>(kernel_abi) : header_abi;
}

// No failure here is reported.  The report is fatal, the one line nuit
// writes to standard error before it exits with status 1: a sandbox that
// could not be made would end a run that can do its job, and a report that
// let the run go on would break the rule that a report ends it.  What is
// lost is a defence in depth, not anything nuit's output depends on.
sandbox_result sandbox()
{
    const int abi = landlock_abi();
    if (abi == 0)
        return sandbox_result::unavailable;
    // No rule is added: what the ruleset handles is denied beneath every
    // path.
    const landlock_ruleset_attr attr = denied_rights(abi);
    const long ruleset = ::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0U);
    if (ruleset < 0)
        return sandbox_result::failed;
    const int fd = static_cast<int>(ruleset);
    // Without it an unprivileged process may not restrict itself; nuit
    // executes nothing that could need privileges it gains.
    const bool ok = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                    ::syscall(SYS_landlock_restrict_self, fd, 0U) == 0;
    ::close(fd);
    return ok ? sandbox_result::restricted : sandbox_result::failed;
}

#else

int landlock_abi()
{
    return 0;
}

sandbox_result sandbox()
{
    return sandbox_result::unavailable;
}

#endif

} // namespace nuit
