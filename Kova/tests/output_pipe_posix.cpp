// A FIFO in a private folder: its read end is opened here first, without
// waiting, and a writer of our own keeps it from reporting its end before
// the program has opened it.

#include "output_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "temp_folder.h"

namespace kova::test {

struct OutputPipe::Ends {
    TempFolder folder;
    std::string path = (folder.path() / "output").string();
    int read_end = -1;
    int own_writer = -1;
};

OutputPipe::OutputPipe() : ends_(std::make_unique<Ends>()) {
    if (::mkfifo(ends_->path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    ends_->read_end = ::open(ends_->path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ends_->own_writer = ::open(ends_->path.c_str(), O_WRONLY | O_CLOEXEC);
    if (ends_->read_end < 0 || ends_->own_writer < 0) throw std::runtime_error("cannot open the FIFO");
    // The smallest a pipe can be: one page.
    ::fcntl(ends_->read_end, F_SETPIPE_SZ, 4096);
}

OutputPipe::~OutputPipe() {
    ::close(ends_->own_writer);
    if (ends_->read_end >= 0) ::close(ends_->read_end);
}

std::string OutputPipe::path() const { return ends_->path; }

std::size_t OutputPipe::capacity() const {
    const int size = ::fcntl(ends_->read_end, F_GETPIPE_SZ);
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

std::size_t OutputPipe::waiting() const {
    int bytes = 0;
    return ::ioctl(ends_->read_end, FIONREAD, &bytes) == 0 && bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
}

void OutputPipe::become_standard_output() {
    if (::dup2(ends_->own_writer, STDOUT_FILENO) < 0) throw std::runtime_error("dup2 failed");
}

void OutputPipe::stop_reading() {
    ::close(ends_->read_end);
    ends_->read_end = -1;
}

std::size_t OutputPipe::read_some(char* buffer, std::size_t size) {
    pollfd ready{ends_->read_end, POLLIN, 0};
    if (::poll(&ready, 1, 100) != 1) return 0;
    const ssize_t got = ::read(ends_->read_end, buffer, size);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

}  // namespace kova::test
