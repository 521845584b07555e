#include "main/process_log.h"

#include <cstring>
#include <stdexcept>

#include "analyzer/printing.h"
#include "platform/file_path.h"

namespace kova {

CrlfFileBuffer::CrlfFileBuffer(const std::string& path) {
    file_.open(platform::file_path(path), std::ios::out | std::ios::trunc | std::ios::binary);
}

bool CrlfFileBuffer::close() {
    if (!file_.is_open()) return !failed_;
    if (file_.close() == nullptr) failed_ = true;
    return !failed_;
}

CrlfFileBuffer::int_type CrlfFileBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize CrlfFileBuffer::xsputn(const char* text, std::streamsize count) {
    std::streamsize done = 0;
    while (done < count) {
        const char* line_end = static_cast<const char*>(std::memchr(text + done, '\n', static_cast<std::size_t>(count - done)));
        const std::streamsize piece = line_end ? line_end - (text + done) : count - done;
        if (file_.sputn(text + done, piece) != piece) {
            failed_ = true;
            return done;
        }
        done += piece;
        if (line_end == nullptr) break;
        if (file_.sputn("\r\n", 2) != 2) {
            failed_ = true;
            return done;
        }
        ++done;
    }
    return done;
}

int CrlfFileBuffer::sync() { return file_.pubsync(); }

ProcessLog::ProcessLog(const std::string& path) : buffer_(path), stream_(&buffer_), previous_sink_(&output_sink()) {
    if (!buffer_.is_open()) throw std::runtime_error("cannot open the process log '" + path + "'");
    set_output_sink(stream_);
    print("saving log to:", path);
}

ProcessLog::~ProcessLog() {
    set_output_sink(*previous_sink_);
    stream_.flush();
    buffer_.close();
}

}  // namespace kova
