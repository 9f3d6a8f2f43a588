// A bounded line reader over a byte source.
//
// The reader cuts its input into lines at LF (0x0A) and removes one CR
// (0x0D) that ends a line.  Bytes are never decoded.  It holds at most
// `capacity` bytes: a line is delivered only if it and its LF fit in the
// buffer together, so the longest line is capacity - 1 bytes (a CR that is
// later removed counts).  When the buffer is full and holds no LF the reader
// stops with stop::too_long, whether or not more input would follow.
//
// The bytes after the last LF form a final line, delivered when a read
// returns end of input.  A failed read is treated as end of input first
// (every gathered line, then the gathered rest, is delivered) and reported
// afterwards as stop::read_failed.
//
// Invariant for callers: a delivered line's bytes are followed in the
// reader's buffer by one LF, even where the input had CR LF or nothing, so
// text.data()[0 .. text.size()] is the line as it is written out.  A line
// stays valid until the next call.
//
// The reader reads only when its buffer holds no complete line, with one
// read of its free space (capacity less the unfinished line's bytes) after
// moving the unfinished line to the front.  The read is cut short to end on
// a 4,096-byte boundary of the input, unless that would leave it nothing.
// Both next() and next_containing() follow this rule, so they issue the
// same reads for the same input.
#ifndef NUIT_LINE_READER_H
#define NUIT_LINE_READER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace nuit {

class literal_finder;

// What one read gave: n bytes, 0 at end of input, or the error number err.
struct read_result {
    std::size_t n = 0;
    int err = 0;
};

// Reads at most cap bytes into buf.
using byte_source = std::function<read_result(char *buf, std::size_t cap)>;

// A source reading a file descriptor with read(2).  An interrupted read is a
// failure like any other: it is not retried.
byte_source fd_source(int fd);

class line_reader {
public:
    enum class stop { none, end_of_input, read_failed, too_long };

    // The bytes of storage a reader of this capacity needs: room for the
    // 64-byte alignment of its reads, and for the LF after a final line.
    static constexpr std::size_t storage_for(std::size_t capacity) { return capacity + 2 * align; }

    // A reader of source with storage as its buffer, of the capacity whose
    // storage_for() is storage.size().  The reader does not allocate: the
    // caller owns the storage, which must outlive the reader.  Requires
    // storage.size() >= storage_for(1): a capacity of at least one byte.
    line_reader(byte_source src, std::span<char> storage);
    line_reader(const line_reader &) = delete;
    line_reader &operator=(const line_reader &) = delete;

    // The next line, or nullopt once the reader has stopped.
    std::optional<std::string_view> next();

    // The next line that contains f's needle, or nullopt once the reader has
    // stopped.  Lines without it are passed over, searched only by f; the
    // limit still holds for them exactly as in next().
    std::optional<std::string_view> next_containing(const literal_finder &f);

    // Why no more lines come: stop::none while lines are still delivered.
    stop stopped() const { return stop_; }
    // The error number of the failed read after stop::read_failed.
    int read_error() const { return read_err_; }

private:
    std::string_view cut(std::size_t begin, std::size_t lf);
    std::string_view take(std::size_t lf);
    std::optional<std::string_view> deliver_rest();
    bool fill();

    static constexpr std::size_t align = 64;
    static constexpr std::size_t page = 4096;
    byte_source src_;
    std::size_t cap_;
    char *buf_;                 // the storage, from its first 64-byte boundary
    std::size_t start_ = 0;     // first byte not yet delivered or passed over
    std::size_t end_ = 0;       // end of the bytes read
    std::size_t lf_scan_ = 0;   // [start_, lf_scan_) is known to hold no LF
    std::size_t find_scan_ = 0; // start_ <= find_scan_, and no needle starts in
                                // [start_, find_scan_); with a hit, the hit
                                // is at find_scan_
    bool has_hit_ = false;      // the unfinished line holds a needle
    std::uint64_t offset_ = 0;  // the input's offset of end_: bytes read so far
    bool eof_ = false;          // a read gave end of input or failed
    int pending_err_ = 0;       // the failure to report once the rest is out
    stop stop_ = stop::none;
    int read_err_ = 0;
};

} // namespace nuit

#endif
