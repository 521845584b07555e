#include "main/process_log.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "analyzer/printing.h"
#include "platform/file_path.h"

namespace kova {

namespace {

// The system's reason for the failure that just happened.
int last_error() { return errno != 0 ? errno : EIO; }

}  // namespace

CrlfFileBuffer::CrlfFileBuffer(const std::string& path) {
    // Unbuffered: each block reaches the file, or its failure the writer.
    file_.pubsetbuf(nullptr, 0);
    errno = 0;
    if (file_.open(platform::file_path(path), std::ios::out | std::ios::trunc | std::ios::binary) == nullptr) {
        // Every write then fails with the reason.
        failure_ = last_error();
        failure_text_ = "cannot open the process log";
    }
}

void CrlfFileBuffer::fail(int error) const { throw std::system_error(error, std::generic_category(), failure_text_); }

void CrlfFileBuffer::close() {
    if (file_.is_open()) {
        errno = 0;
        if (file_.close() == nullptr && failure_ == 0) failure_ = last_error();
    }
    if (failure_ != 0) fail(failure_);
}

CrlfFileBuffer::int_type CrlfFileBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize CrlfFileBuffer::xsputn(const char* text, std::streamsize count) {
    // The text with its line ends made CR LF, then one write of it all.
    translated_.clear();
    const char* at = text;
    const char* const end = text + count;
    while (at < end) {
        const char* line_end = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        if (line_end == nullptr) {
            translated_.append(at, end);
            break;
        }
        translated_.append(at, line_end);
        translated_ += "\r\n";
        at = line_end + 1;
    }
    if (failure_ != 0) fail(failure_);
    const auto size = static_cast<std::streamsize>(translated_.size());
    errno = 0;
    if (file_.sputn(translated_.data(), size) != size) {
        failure_ = last_error();
        fail(failure_);
    }
    return count;
}

int CrlfFileBuffer::sync() {
    errno = 0;
    if (file_.pubsync() != 0) {
        if (failure_ == 0) failure_ = last_error();
        fail(failure_);
    }
    return 0;
}

ProcessLog::ProcessLog(const std::string& path) : buffer_(path), stream_(&buffer_) {
    // Where output failures are only reported, the run goes on without its
    // log, and the first write reports why.
    if (!buffer_.is_open() && output_failures() == OutputFailures::pass_on) {
        throw std::runtime_error("cannot open the process log '" + path + "'");
    }
    // A failing write passes its own failure on.
    stream_.exceptions(std::ios::badbit);
    installed_.emplace(stream_, OutputFlush::in_blocks);
    print("saving log to:", path);
}

void ProcessLog::finish() {
    if (finished_) return;
    finished_ = true;
    // The file is closed on every way out.
    struct Close {
        CrlfFileBuffer& buffer;
        bool done = false;
        ~Close() {
            if (done) return;
            try {
                buffer.close();
            } catch (...) {
            }
        }
    } close{buffer_};
    installed_->restore();
    close.done = true;
    if (buffer_.failed()) {
        // A failure of its writes, which the output has passed on or
        // reported already.
        try {
            buffer_.close();
        } catch (...) {
        }
        return;
    }
    try {
        buffer_.close();
    } catch (...) {
        output_failed(std::current_exception());
    }
}

ProcessLog::~ProcessLog() {
    try {
        finish();
    } catch (...) {
    }
}

}  // namespace kova
