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
    const auto size = static_cast<std::streamsize>(translated_.size());
    if (file_.sputn(translated_.data(), size) != size) {
        failed_ = true;
        return 0;
    }
    return count;
}

int CrlfFileBuffer::sync() { return file_.pubsync(); }

ProcessLog::ProcessLog(const std::string& path) : buffer_(path), stream_(&buffer_) {
    if (!buffer_.is_open()) throw std::runtime_error("cannot open the process log '" + path + "'");
    installed_.emplace(stream_, OutputFlush::in_blocks);
    print("saving log to:", path);
}

ProcessLog::~ProcessLog() {
    installed_.reset();
    stream_.flush();
    buffer_.close();
}

}  // namespace kova
