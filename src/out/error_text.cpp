/*
 * Turns a system error number into fixed English text and builds the one-line message for a failed
 * file operation. A read-only table pairs the platform's errno constants with descriptions;
 * error_text searches it, and error_descriptions exposes the same rows to callers. The file_error
 * overload that takes a number gets its text from error_text and passes it to the overload that
 * takes finished text, so both give the same layout. Nothing here reads errno or keeps changing
 * state, so calls may come in any order.
 */
#include "out/error_text.h"

#include <cerrno>

namespace nuit {

namespace {

// Linux's error codes 1 to 132, by name, and their usual descriptions, with
// the first letter in lower case unless the word is an abbreviation.  The
// names, not the numbers, are the key: MIPS numbers most of them otherwise
// (ELOOP is 40 on most architectures and 90 there), and a report must say
// the same on every one.  The table is ours, not the C library's:
// strerror's text follows the locale and the library's version, and these
// messages must not.
constexpr error_description descriptions[] = {
    {EPERM, "operation not permitted"},
    {ENOENT, "no such file or directory"},
    {ESRCH, "no such process"},
    {EINTR, "interrupted system call"},
    {EIO, "input/output error"},
    {ENXIO, "no such device or address"},
    {E2BIG, "argument list too long"},
    {ENOEXEC, "exec format error"},
    {EBADF, "bad file descriptor"},
    {ECHILD, "no child processes"},
    {EAGAIN, "resource temporarily unavailable"},
    {ENOMEM, "cannot allocate memory"},
    {EACCES, "permission denied"},
    {EFAULT, "bad address"},
    {ENOTBLK, "block device required"},
    {EBUSY, "device or resource busy"},
    {EEXIST, "file exists"},
    {EXDEV, "invalid cross-device link"},
    {ENODEV, "no such device"},
    {ENOTDIR, "not a directory"},
    {EISDIR, "is a directory"},
    {EINVAL, "invalid argument"},
    {ENFILE, "too many open files in system"},
    {EMFILE, "too many open files"},
    {ENOTTY, "inappropriate ioctl for device"},
    {ETXTBSY, "text file busy"},
    {EFBIG, "file too large"},
    {ENOSPC, "no space left on device"},
    {ESPIPE, "illegal seek"},
    {EROFS, "read-only file system"},
    {EMLINK, "too many links"},
    {EPIPE, "broken pipe"},
    {EDOM, "numerical argument out of domain"},
    {ERANGE, "numerical result out of range"},
    {EDEADLK, "resource deadlock avoided"},
    {ENAMETOOLONG, "file name too long"},
    {ENOLCK, "no locks available"},
    {ENOSYS, "function not implemented"},
    {ENOTEMPTY, "directory not empty"},
    {ELOOP, "too many levels of symbolic links"},
    {ENOMSG, "no message of desired type"},
    {EIDRM, "identifier removed"},
    {ECHRNG, "channel number out of range"},
    {EL2NSYNC, "level 2 not synchronized"},
    {EL3HLT, "level 3 halted"},
    {EL3RST, "level 3 reset"},
    {ELNRNG, "link number out of range"},
    {EUNATCH, "protocol driver not attached"},
    {ENOCSI, "no CSI structure available"},
    {EL2HLT, "level 2 halted"},
    {EBADE, "invalid exchange"},
    {EBADR, "invalid request descriptor"},
    {EXFULL, "exchange full"},
    {ENOANO, "no anode"},
    {EBADRQC, "invalid request code"},
    {EBADSLT, "invalid slot"},
    {EBFONT, "bad font file format"},
    {ENOSTR, "device not a stream"},
    {ENODATA, "no data available"},
    {ETIME, "timer expired"},
    {ENOSR, "out of streams resources"},
    {ENONET, "machine is not on the network"},
    {ENOPKG, "package not installed"},
    {EREMOTE, "object is remote"},
    {ENOLINK, "link has been severed"},
    {EADV, "advertise error"},
    {ESRMNT, "srmount error"},
    {ECOMM, "communication error on send"},
    {EPROTO, "protocol error"},
    {EMULTIHOP, "multihop attempted"},
    {EDOTDOT, "RFS specific error"},
    {EBADMSG, "bad message"},
    {EOVERFLOW, "value too large for defined data type"},
    {ENOTUNIQ, "name not unique on network"},
    {EBADFD, "file descriptor in bad state"},
    {EREMCHG, "remote address changed"},
    {ELIBACC, "can not access a needed shared library"},
    {ELIBBAD, "accessing a corrupted shared library"},
    {ELIBSCN, ".lib section in a.out corrupted"},
    {ELIBMAX, "attempting to link in too many shared libraries"},
    {ELIBEXEC, "cannot exec a shared library directly"},
    {EILSEQ, "invalid or incomplete multibyte or wide character"},
    {ERESTART, "interrupted system call should be restarted"},
    {ESTRPIPE, "streams pipe error"},
    {EUSERS, "too many users"},
    {ENOTSOCK, "socket operation on non-socket"},
    {EDESTADDRREQ, "destination address required"},
    {EMSGSIZE, "message too long"},
    {EPROTOTYPE, "protocol wrong type for socket"},
    {ENOPROTOOPT, "protocol not available"},
    {EPROTONOSUPPORT, "protocol not supported"},
    {ESOCKTNOSUPPORT, "socket type not supported"},
    {EOPNOTSUPP, "operation not supported"},
    {EPFNOSUPPORT, "protocol family not supported"},
    {EAFNOSUPPORT, "address family not supported by protocol"},
    {EADDRINUSE, "address already in use"},
    {EADDRNOTAVAIL, "cannot assign requested address"},
    {ENETDOWN, "network is down"},
    {ENETUNREACH, "network is unreachable"},
    {ENETRESET, "network dropped connection on reset"},
    {ECONNABORTED, "software caused connection abort"},
    {ECONNRESET, "connection reset by peer"},
    {ENOBUFS, "no buffer space available"},
    {EISCONN, "transport endpoint is already connected"},
    {ENOTCONN, "transport endpoint is not connected"},
    {ESHUTDOWN, "cannot send after transport endpoint shutdown"},
    {ETOOMANYREFS, "too many references: cannot splice"},
    {ETIMEDOUT, "connection timed out"},
    {ECONNREFUSED, "connection refused"},
    {EHOSTDOWN, "host is down"},
    {EHOSTUNREACH, "no route to host"},
    {EALREADY, "operation already in progress"},
    {EINPROGRESS, "operation now in progress"},
    {ESTALE, "stale NFS file handle"},
    {EUCLEAN, "structure needs cleaning"},
    {ENOTNAM, "not a XENIX named type file"},
    {ENAVAIL, "no XENIX semaphores available"},
    {EISNAM, "is a named type file"},
    {EREMOTEIO, "remote I/O error"},
    {EDQUOT, "disk quota exceeded"},
    {ENOMEDIUM, "no medium found"},
    {EMEDIUMTYPE, "wrong medium type"},
    {ECANCELED, "operation canceled"},
    {ENOKEY, "required key not available"},
    {EKEYEXPIRED, "key has expired"},
    {EKEYREVOKED, "key has been revoked"},
    {EKEYREJECTED, "key was rejected by service"},
    {EOWNERDEAD, "owner died"},
    {ENOTRECOVERABLE, "state not recoverable"},
    {ERFKILL, "operation not possible due to RF-kill"},
};

} // namespace

// The span refers to the table itself, not a copy. The table is a constant with static storage, so
// the span and the text pointers in its rows stay valid for the whole run.
std::span<const error_description> error_descriptions()
{
    // The span takes its length from the array type, so a row added to or removed from the table
    // needs no separate count.
    return descriptions;
}

// Every int gives a non-empty text: codes outside the table, zero and negative ones included, fall
// through to the numeric form. The result holds its own bytes, so the caller may keep it without
// regard to the table.
message_text error_text(int code)
{
    // A linear scan, because the rows can't be relied on to be in numeric order: the values behind
    // the names vary by architecture, so a binary search or indexing by code could miss. ENOENT,
    // which is 2 on Linux, is found at the second row.
    for (const error_description &d : descriptions)
        if (d.code == code)
            return message_text(d.text);
    // The sign is kept, so -5 gives "errno -5" and 0 gives "errno 0". append_number returns a
    // reference to the temporary, and the return copies it out before the temporary ends.
    return message_text("errno ").append_number(code);
}

// Takes the description as text for failures that have no error number, such as line_writer's
// refusal to write to its own input. The three views need to last only for the call, since their
// bytes are copied.
message_text file_error(std::string_view op, std::string_view path, std::string_view description)
{
    message_text m(op);
    // The order decides what is lost when the message is too long: the tail goes first. With
    // "open" and a 1000-byte path, 4 + 1 + 1000 + 2 = 1007 bytes are used and 17 remain, so
    // "permission denied" just fits but "no such file or directory" ends as "no such file or d".
    // Once the room is full, further appends add nothing.
    m.append(" ").append(path).append(": ").append(description);
    return m;
}

message_text file_error(std::string_view op, std::string_view path, int code)
{
    // error_text's result converts to a string_view, which selects the text overload, not this one
    // again. The temporary behind that view lives until the full expression ends, after its bytes
    // have been copied into the result.
    return file_error(op, path, error_text(code));
}

} // namespace nuit
