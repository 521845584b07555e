#pragma once
// A log file that several programs in one folder append to and move aside by
// name. Each holds the file itself, not the name: after another program
// moved the file, its holder writes on into the moved file until it sees
// that the name leads elsewhere and opens the name again.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kova::platform {

class SharedLogFile {
public:
    // Opens `path` for appending, creating it when missing. Other programs
    // may read, write, rename and delete it while it is held. Throws
    // std::system_error when it cannot be opened.
    explicit SharedLogFile(const std::string& path);
    ~SharedLogFile();
    SharedLogFile(const SharedLogFile&) = delete;
    SharedLogFile& operator=(const SharedLogFile&) = delete;

    // Writes `bytes` at the file's end, whatever other programs appended
    // meanwhile. False when the write failed.
    bool append(std::string_view bytes);

    // The held file's size; none when it cannot be looked at.
    std::optional<std::uint64_t> size() const;

    // Whether `path` leads to the held file now: the same file, not only a
    // file of the same name.
    bool is_named_by(const std::string& path) const;

    // Renames `path` to `new_path`, replacing a file there, but only while
    // `path` still leads to the held file, so that a file that another
    // program started under the name after moving this one is never moved.
    // Holders that try this at the same time take turns, and the later one
    // finds the name on the new file. False when the name leads elsewhere or
    // the rename failed.
    bool move(const std::string& path, const std::string& new_path);

private:
    struct Held;
    std::unique_ptr<Held> held_;
};

// Renames the existing file `path` to `new_path`, replacing a file there,
// in turn with the holders' moves above; nothing is created or written.
// It decides on the file it moves: the file that `path` leads to when the
// call begins is moved only while the name still leads to it and it is
// still larger than `larger_than` bytes; otherwise (another program moved it
// meanwhile, and may have started a new file under the name) both files are
// left alone. Throws std::system_error when nothing is at `path` or it
// cannot be moved.
void move_log_file(const std::string& path, const std::string& new_path, std::uint64_t larger_than);

}  // namespace kova::platform
