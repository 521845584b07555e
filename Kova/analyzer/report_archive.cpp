/*
 * Packs named files into a new ZIP archive through libzip, without compression. Adding an entry
 * only registers its source file; libzip reads the contents when the archive is closed. A failing
 * step throws, and unwinding then discards the open archive.
 */
#include "analyzer/report_archive.h"

#include <zip.h>

#include <stdexcept>

namespace kova {
namespace {

std::string zip_error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // Copied before zip_error_fini, which frees the text that libzip keeps inside the error.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Owns an open archive; an archive that was not closed is discarded, so no
// partial file is left behind.
class OpenArchive {
public:
    explicit OpenArchive(const std::string& path) : path_(path) {
        int code = 0;
        archive_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (archive_ == nullptr) fail("cannot create", zip_error_text(code));
    }
    ~OpenArchive() {
        if (archive_ != nullptr) zip_discard(archive_);
    }
    OpenArchive(const OpenArchive&) = delete;
    OpenArchive& operator=(const OpenArchive&) = delete;

    void add_stored(const ArchiveEntry& entry) {
        // Offset 0 and length -1 take the whole file, which must stay in place until close() has
        // read it.
        zip_source_t* source = zip_source_file(archive_, entry.source_path.c_str(), 0, -1);
        if (source == nullptr) fail("cannot read " + entry.source_path + " for", zip_strerror(archive_));
        // On success the archive owns the source; on failure it is still ours to free. A repeated
        // name replaces the earlier entry.
        const zip_int64_t index = zip_file_add(archive_, entry.name.c_str(), source, ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
            fail("cannot add " + entry.name + " to", zip_strerror(archive_));
        }
        if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0) {
            fail("cannot store " + entry.name + " in", zip_strerror(archive_));
        }
    }

    // libzip writes the archive here; its result decides success.
    void close() {
        // A failed close leaves the handle open, so archive_ stays set and the destructor discards
        // it.
        if (zip_close(archive_) != 0) fail("cannot write", zip_strerror(archive_));
        archive_ = nullptr;
    }

private:
    [[noreturn]] void fail(const std::string& what, const std::string& reason) const {
        throw std::runtime_error(what + " archive " + path_ + ": " + reason);
    }

    std::string path_;
    zip_t* archive_ = nullptr;
};

}  // namespace

void write_stored_archive(const std::string& archive_path, const std::vector<ArchiveEntry>& entries) {
    OpenArchive archive(archive_path);
    for (const ArchiveEntry& entry : entries) archive.add_stored(entry);
    archive.close();
}

}  // namespace kova
