// Helpers of the diagnostics tests: a temp folder per test, whole files and
// log lines.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvo_test {

// Owns one fresh folder from construction to destruction, so tests that run side by side do not
// share files.
class TempFolder {
public:
    TempFolder()
    {
        std::random_device seed;
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto candidate = base / ("orvo_mavro_test_" + std::to_string(seed()));
            // create_directory gives false when the folder already exists, so a name in use leads
            // to another random one instead of a shared folder.
            if (std::filesystem::create_directory(candidate)) {
                path_ = candidate;
                return;
            }
        }
        throw std::runtime_error("no temp folder");
    }
    ~TempFolder()
    {
        std::error_code error;
        // A test may have taken rights away from the folder; without the owner's rights its
        // content could not be removed. Both calls report through the error code, because a
        // destructor must not throw.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(path_, error);
    }
    // A copy would remove the same folder a second time, while the first owner may still use it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, const std::string& text)
{
    // Binary mode keeps line ends as given; text mode on Windows would turn LF into CR LF.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "Www Mmm dd hh:mm:ss yyyy" by shape.
inline bool LooksLikeTimeText(const std::string& text)
{
    // Digits and letters in the shape stand for their class, while blanks and colons must match
    // exactly. The shape has 24 characters, the length that the log line helper cuts off.
    const std::string shape = "Aaa Aaa 00 00:00:00 0000";
    if (text.size() != shape.size()) {
        return false;
    }
    for (size_t i = 0; i < shape.size(); ++i) {
        const char c = text[i];
        const char s = shape[i];
        const bool ok = s == '0'   ? (c >= '0' && c <= '9')
                        : s == 'A' ? (c >= 'A' && c <= 'Z')
                        : s == 'a' ? (c >= 'a' && c <= 'z')
                                   : c == s;
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Lines of a log file without their time texts; each line must end in CR LF
// and start with a time text and ", ".
inline std::vector<std::string> LogLinesWithoutTime(const std::string& file)
{
    std::vector<std::string> lines;
    const std::string text = ReadFile(file);
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "line without CR LF";
        // EXPECT_NE does not stop the function, so the loop must end here; going on would compute
        // with npos.
        if (end == std::string::npos) {
            break;
        }
        const std::string line = text.substr(start, end - start);
        EXPECT_TRUE(LooksLikeTimeText(line.substr(0, 24))) << line;
        EXPECT_EQ(line.substr(24, 2), ", ") << line;
        // 24 characters of time text and 2 of ", " make the 26 that are dropped. A shorter line is
        // kept whole so that it still shows up in the comparison.
        lines.push_back(line.size() >= 26 ? line.substr(26) : line);
        start = end + 2;
    }
    return lines;
}

}  // namespace orvo_test
