// Kova.exe's application manifest, read back from the program file as the
// system's loader finds it.

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#ifndef KOVA_PROGRAM_PATH
#error "the tests need the path of the Kova program"
#endif

namespace kova {
namespace {

// The manifest resource (type RT_MANIFEST, id 1) of the program file.
std::string program_manifest() {
    // Backslashes are needed here: LoadLibraryExW does not take forward slashes in a path, and a
    // build system may well supply them.
    const std::filesystem::path program = std::filesystem::path(KOVA_PROGRAM_PATH).make_preferred();
    // Mapped as data, the program runs none of its code, yet the resource functions accept the
    // handle.
    const HMODULE module =
        ::LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        // The empty text returned next also makes the searches in the test fail, so this message
        // is what names the cause.
        ADD_FAILURE() << "cannot load " << program.string() << ": " << ::GetLastError();
        return {};
    }
    std::string text;
    // A step that fails passes null on to the next, so a missing manifest ends as empty text.
    const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    const HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    // Copied before FreeLibrary, which unmaps the bytes; the size is asked for because resource
    // data carries no terminating zero.
    if (data != nullptr) text.assign(static_cast<const char*>(data), ::SizeofResource(module, found));
    ::FreeLibrary(module);
    return text;
}

TEST(KovaProgramWindows, ManifestAsksForUtf8LongPathsAndWindows10) {
    const std::string manifest = program_manifest();
    for (const char* wanted : {
             R"(<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>)",
             R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>)",
             R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)",
         }) {
        EXPECT_NE(manifest.find(wanted), std::string::npos) << wanted << "\n" << manifest;
    }
}

}  // namespace
}  // namespace kova
