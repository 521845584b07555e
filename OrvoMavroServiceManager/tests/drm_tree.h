#pragma once

// Builds a DRM class folder in a temp directory for the display tests and
// points ORVO_MAVRO_DRM_ROOT at it; removes it again on destruction.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

class DrmTree {
public:
    DrmTree() {
        std::random_device rd;
        root_ = std::filesystem::temp_directory_path() /
                ("orvo_drm_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(root_);
        setenv("ORVO_MAVRO_DRM_ROOT", root_.c_str(), 1);
    }
    ~DrmTree() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    DrmTree(const DrmTree&) = delete;
    DrmTree& operator=(const DrmTree&) = delete;

    // A card with PCI identity, as its "device" folder shows it.
    void AddCard(int card, const std::string& vendor, const std::string& device,
                 const std::string& subVendor = "", const std::string& subDevice = "",
                 const std::string& revision = "") {
        auto dir = root_ / ("card" + std::to_string(card)) / "device";
        std::filesystem::create_directories(dir);
        Write(dir / "vendor", vendor + "\n");
        Write(dir / "device", device + "\n");
        if (!subVendor.empty()) Write(dir / "subsystem_vendor", subVendor + "\n");
        if (!subDevice.empty()) Write(dir / "subsystem_device", subDevice + "\n");
        if (!revision.empty()) Write(dir / "revision", revision + "\n");
    }

    // A connector folder "card<N>-<name>" with status, enabled and modes files.
    void AddConnector(const std::string& name, const std::string& status,
                      const std::string& modes, const std::string& enabled = "") {
        auto dir = root_ / name;
        std::filesystem::create_directories(dir);
        Write(dir / "status", status + "\n");
        Write(dir / "modes", modes);
        if (!enabled.empty()) Write(dir / "enabled", enabled + "\n");
    }

    const std::filesystem::path& Root() const { return root_; }

private:
    static void Write(const std::filesystem::path& file, const std::string& text) {
        std::ofstream(file) << text;
    }

    std::filesystem::path root_;
};
