#pragma once
// The per-run process log: a text file with CR LF line ends that takes the
// analysis engine's progress lines while it is open.

#include <fstream>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

#include "analyzer/printing.h"

namespace kova {

// Writes every line end as CR LF into the file it owns, a block at a time,
// each block straight to the file. A write that fails, or any write after
// the file could not be opened, throws std::system_error with the system's
// reason.
class CrlfFileBuffer : public std::streambuf {
public:
    // Creates or truncates `path`; is_open() tells whether that worked.
    explicit CrlfFileBuffer(const std::string& path);
    bool is_open() const { return file_.is_open(); }
    // Whether opening the file or a write to it failed.
    bool failed() const { return failure_ != 0; }
    // Closes the file; throws std::system_error when that fails or an
    // earlier write failed.
    void close();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    [[noreturn]] void fail(int error) const;

    std::filebuf file_;
    std::string translated_;
    int failure_ = 0;  // the system's error number of the first failure
    const char* failure_text_ = "cannot write the process log";
};

// The process log of one run: while it exists, the engine's progress lines go
// into the file, in blocks, and no longer to standard output. Child
// processes keep the standard output the process was started with.
class ProcessLog {
public:
    // Opens the file and installs it as the engine's output; then writes
    // the line "saving log to: <path>". A file that cannot be opened throws
    // std::runtime_error where output failures are passed on, and is a
    // failing output otherwise.
    explicit ProcessLog(const std::string& path);
    // Writes out the lines, puts back the previous output and closes the
    // file; a failure of any write to the file, or of the close, goes where
    // output failures go (see set_output_failures).
    void finish();
    // As finish() where it has not run, failures passed over: a failure
    // that ends the run is already on its way.
    ~ProcessLog();
    ProcessLog(const ProcessLog&) = delete;
    ProcessLog& operator=(const ProcessLog&) = delete;

private:
    CrlfFileBuffer buffer_;
    std::ostream stream_;
    std::optional<ScopedOutputSink> installed_;
    bool finished_ = false;
};

}  // namespace kova
