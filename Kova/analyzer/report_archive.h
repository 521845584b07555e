#pragma once
// The per-day ZIP archive of the two sleep-study reports.

#include <string>
#include <utility>
#include <vector>

namespace kova {

// One archive entry: the name inside the archive and the file that fills it.
struct ArchiveEntry {
    std::string name;
    std::string source_path;
};

// Writes a new archive at `archive_path`, replacing any file of that name,
// with the entries stored uncompressed in the given order. The archive
// appears only when complete. Throws std::runtime_error when it cannot be
// created or written.
void write_stored_archive(const std::string& archive_path, const std::vector<ArchiveEntry>& entries);

}  // namespace kova
