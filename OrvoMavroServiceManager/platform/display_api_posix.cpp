// Display configuration from the kernel's DRM class folder (the setting
// ORVO_MAVRO_DRM_ROOT names another, default /sys/class/drm). Each connector
// is one adapter "\\.\DISPLAYn" in name order, with the card's PCI identity
// as its device identifier; a connected connector has one monitor; its
// "modes" file lists the modes, the first being the current one of an
// enabled connector. Display-configuration paths: one per connector, with a
// source and a target mode for each active one.
#include "platform/display_api.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace ORVO_MAVRO_SVC_MGR {
namespace {

namespace fs = std::filesystem;

struct Mode {
    uint32_t width = 0;
    uint32_t height = 0;
};

// Snapshot of one connector folder. ReadConnectors builds a new set for each API call, so nothing
// is cached between calls.
struct Connector {
    std::string name;  // "card0-HDMI-A-1"
    std::string dir;
    uint32_t cardNumber = 0;
    bool connected = false;
    bool enabled = false;
    std::vector<Mode> modes;
    std::u16string deviceId;

    // True only when there is a first mode to read, so callers test it before modes.front(). An
    // enabled connector with an empty modes file does not count.
    bool Active() const { return enabled && !modes.empty(); }
};

// An empty setting counts as unset. The variable is read at each listing, so a change takes effect
// with the next one.
std::string DrmRoot() {
    const char* root = std::getenv("ORVO_MAVRO_DRM_ROOT");
    return root != nullptr && *root != '\0' ? root : "/sys/class/drm";
}

// A missing, unreadable or blank file gives an empty string, which the callers treat as not
// present. Trailing blanks are cut because the status texts are compared whole.
std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (in) std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string UpperHex4(const std::string& text) {
    // sysfs writes "0x8086"; the device identifier carries "8086".
    std::string digits = text.rfind("0x", 0) == 0 ? text.substr(2) : text;
    for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return digits;
}

// "PCI\VEN_8086&DEV_9A49&SUBSYS_0A5E1028&REV_01"; empty when the card has no
// PCI identity.
std::u16string PciDeviceId(const fs::path& cardDevice) {
    std::string vendor = FirstLine(cardDevice / "vendor");
    std::string device = FirstLine(cardDevice / "device");
    if (vendor.empty() || device.empty()) return {};
    std::string id = "PCI\\VEN_" + UpperHex4(vendor) + "&DEV_" + UpperHex4(device);
    std::string subVendor = FirstLine(cardDevice / "subsystem_vendor");
    std::string subDevice = FirstLine(cardDevice / "subsystem_device");
    // The device half goes first: subsystem_vendor 0x1028 and subsystem_device 0x0a5e give
    // SUBSYS_0A5E1028. The part is left out unless both are known.
    if (!subVendor.empty() && !subDevice.empty())
        id += "&SUBSYS_" + UpperHex4(subDevice) + UpperHex4(subVendor);
    std::string revision = FirstLine(cardDevice / "revision");
    if (!revision.empty()) {
        std::string rev = UpperHex4(revision);
        // The identifier has room for two digits: 0x01 is padded to 0001 and its last two are
        // kept. UpperHex4 gives at least four, so size() - 2 cannot underflow.
        id += "&REV_" + rev.substr(rev.size() - 2);
    }
    return Widen(id);
}

std::vector<Mode> ReadModes(const fs::path& file) {
    std::vector<Mode> modes;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        unsigned long width = 0;
        unsigned long height = 0;
        char* end = nullptr;
        width = std::strtoul(line.c_str(), &end, 10);
        // A line needs a number with an x right after it; others are passed over without ending
        // the list. File order is kept, since the first entry counts as the current mode.
        if (end == line.c_str() || *end != 'x') continue;
        const char* rest = end + 1;
        height = std::strtoul(rest, &end, 10);
        // Text after the height is ignored, so 1920x1080i gives 1920 by 1080. The range test must
        // precede the narrowing casts; where unsigned long has 64 bits, 4294967296 would otherwise
        // become 0.
        if (end == rest || width == 0 || height == 0 || width > UINT32_MAX || height > UINT32_MAX)
            continue;
        modes.push_back({static_cast<uint32_t>(width), static_cast<uint32_t>(height)});
    }
    return modes;
}

// Connector folders are named card<N>-<type>-<index>.
bool ParseConnectorName(const std::string& name, uint32_t* card) {
    if (name.rfind("card", 0) != 0) return false;
    size_t pos = 4;
    uint32_t number = 0;
    // Reading stops once the number has reached 100000, so it stays below 1000000 and cannot
    // overflow. In card1234567-DP-1 the 7 is then met where the hyphen is expected, and the name
    // is rejected.
    while (pos < name.size() && name[pos] >= '0' && name[pos] <= '9' && number < 100000) {
        number = number * 10 + static_cast<uint32_t>(name[pos] - '0');
        ++pos;
    }
    // Demands a digit, the hyphen and something after it. That keeps out the card0 folder itself,
    // whose name ends at pos 5.
    if (pos == 4 || pos + 1 >= name.size() || name[pos] != '-') return false;
    *card = number;
    return true;
}

std::vector<Connector> ReadConnectors() {
    const fs::path root = DrmRoot();
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms report errors without throwing: a missing root gives an empty list, and
    // an error on the way ends the loop with the names found so far.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        uint32_t card = 0;
        if (ParseConnectorName(name, &card)) names.push_back(name);
    }
    // Directory order is unspecified, while the position in this list becomes the n of DISPLAYn,
    // so sorting keeps the numbers steady between calls as long as the folders stay the same. The
    // order is by text: card0-DP-10 comes before card0-DP-2.
    std::sort(names.begin(), names.end());

    std::vector<Connector> connectors;
    for (const std::string& name : names) {
        Connector c;
        c.name = name;
        c.dir = (root / name).string();
        ParseConnectorName(name, &c.cardNumber);
        const fs::path dir = root / name;
        c.connected = FirstLine(dir / "status") == "connected";
        std::string enabled = FirstLine(dir / "enabled");
        // Without an enabled file, or with a blank one, a connected connector is taken as enabled.
        c.enabled = enabled.empty() ? c.connected : enabled == "enabled";
        c.modes = ReadModes(dir / "modes");
        // The identity belongs to the card, not the connector: for card0-DP-1 it is read from
        // card0/device, so connectors of one card report the same DeviceID.
        c.deviceId = PciDeviceId(root / ("card" + std::to_string(c.cardNumber)) / "device");
        connectors.push_back(std::move(c));
    }
    return connectors;
}

// Cuts the text to N - 1 units and zeroes the rest, so the field is always terminated: a 32-unit
// DeviceName holds 31 characters at most.
template <size_t N>
void CopyText(DisplayChar (&target)[N], const std::u16string& text) {
    size_t count = std::min(text.size(), N - 1);
    std::copy_n(text.data(), count, target);
    std::fill(target + count, target + N, u'\0');
}

std::u16string AdapterName(size_t index) { return u"\\\\.\\DISPLAY" + Widen(std::to_string(index + 1)); }

// Only ASCII letters are folded. Both texts must end together, so \\.\DISPLAY1 does not match
// \\.\DISPLAY10, nor does a monitor name match its adapter.
bool EqualsNoCase(const DisplayChar* a, const std::u16string& b) {
    size_t i = 0;
    for (; a[i] != u'\0' && i < b.size(); ++i) {
        char16_t x = a[i] >= u'a' && a[i] <= u'z' ? a[i] - 32 : a[i];
        char16_t y = b[i] >= u'a' && b[i] <= u'z' ? b[i] - 32 : b[i];
        if (x != y) return false;
    }
    return a[i] == u'\0' && i == b.size();
}

// Reverses AdapterName by building each name and comparing. Null or an unknown name gives -1,
// which must be tested before the result is used as an index.
int FindAdapter(const std::vector<Connector>& connectors, const DisplayChar* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < connectors.size(); ++i)
        if (EqualsNoCase(name, AdapterName(i))) return static_cast<int>(i);
    return -1;
}

// The type is the text after the first hyphen: card0-HDMI-A-1 gives HDMI-A-1 and so 5. Only the
// start is compared, and with case, so eDP-1 does not fall under DP. A type not listed gives
// 0xFFFFFFFF.
uint32_t OutputTechnology(const std::string& connector) {
    std::string type = connector.substr(connector.find('-') + 1);
    if (type.rfind("HDMI", 0) == 0) return 5;
    if (type.rfind("DP", 0) == 0) return 10;
    if (type.rfind("DVI", 0) == 0) return 4;
    if (type.rfind("VGA", 0) == 0) return 0;
    if (type.rfind("eDP", 0) == 0 || type.rfind("LVDS", 0) == 0 || type.rfind("DSI", 0) == 0)
        return 0x80000000u;
    return 0xFFFFFFFFu;
}

// Holds no state: each query reads the folder again, so two calls may see different connectors.
// Device and mode records are built locally and copied out at the end, leaving the caller's record
// untouched on failure.
class DrmDisplayApi final : public DisplayApi {
public:
    bool EnumDisplayDevices(const DisplayChar* deviceName, uint32_t index, DisplayDevice* device,
                            uint32_t /*flags*/) override {
        if (device == nullptr || device->cb != sizeof(DisplayDevice)) return false;
        const std::vector<Connector> connectors = ReadConnectors();
        DisplayDevice result{};
        result.cb = sizeof(DisplayDevice);
        if (deviceName == nullptr) {
            if (index >= connectors.size()) return false;
            const Connector& c = connectors[index];
            CopyText(result.DeviceName, AdapterName(index));
            CopyText(result.DeviceString, Widen(c.name));
            CopyText(result.DeviceID, c.deviceId);
            CopyText(result.DeviceKey, Widen(c.dir));
            if (c.enabled) result.StateFlags |= kDisplayDeviceAttachedToDesktop;
            // At most one adapter is primary, the first enabled one; it then carries both flags, 1
            // | 4 = 5.
            if (c.enabled && FirstEnabled(connectors) == index)
                result.StateFlags |= kDisplayDevicePrimaryDevice;
        } else {
            int adapter = FindAdapter(connectors, deviceName);
            if (adapter < 0 || index != 0 || !connectors[adapter].connected) return false;
            const Connector& c = connectors[adapter];
            CopyText(result.DeviceName, AdapterName(adapter) + u"\\Monitor0");
            CopyText(result.DeviceString, Widen(c.name));
            CopyText(result.DeviceID, u"\\\\?\\DISPLAY#" + Widen(c.name));
            result.StateFlags = kDisplayDeviceAttached | (c.enabled ? kDisplayDeviceActive : 0);
        }
        *device = result;
        return true;
    }

    bool EnumDisplaySettings(const DisplayChar* deviceName, uint32_t modeNum,
                             DeviceMode* mode) override {
        return EnumDisplaySettingsEx(deviceName, modeNum, mode, 0);
    }

    bool EnumDisplaySettingsEx(const DisplayChar* deviceName, uint32_t modeNum, DeviceMode* mode,
                               uint32_t /*flags*/) override {
        if (mode == nullptr || mode->dmSize != sizeof(DeviceMode)) return false;
        const std::vector<Connector> connectors = ReadConnectors();
        int adapter = FindAdapter(connectors, deviceName);
        if (adapter < 0) return false;
        const Connector& c = connectors[adapter];
        Mode chosen;
        // The selector is 0xFFFFFFFF and has to be tested before the range check, which would
        // refuse it as a mode number.
        if (modeNum == kEnumCurrentSettings) {
            // The preferred mode comes first, and an enabled connector runs it.
            if (!c.Active()) return false;
            chosen = c.modes.front();
        } else {
            if (modeNum >= c.modes.size()) return false;
            chosen = c.modes[modeNum];
        }
        DeviceMode result{};
        CopyText(result.dmDeviceName, AdapterName(adapter));
        result.dmSpecVersion = 0x0401;
        result.dmSize = sizeof(DeviceMode);
        result.dmFields = kDmPelsWidth | kDmPelsHeight;
        result.dmPelsWidth = chosen.width;
        result.dmPelsHeight = chosen.height;
        *mode = result;
        return true;
    }

    int32_t GetDisplayConfigBufferSizes(uint32_t flags, uint32_t* numPaths,
                                        uint32_t* numModes) override {
        if (flags != kQdcAllPaths || numPaths == nullptr || numModes == nullptr)
            return kDisplayErrorInvalidParameter;
        const std::vector<Connector> connectors = ReadConnectors();
        *numPaths = static_cast<uint32_t>(connectors.size());
        *numModes = 2 * ActiveCount(connectors);
        return kDisplayErrorSuccess;
    }

    int32_t QueryDisplayConfig(uint32_t flags, uint32_t* numPaths, DisplayConfigPathInfo* paths,
                               uint32_t* numModes, DisplayConfigModeInfo* modes,
                               void* topologyId) override {
        if (flags != kQdcAllPaths || topologyId != nullptr || numPaths == nullptr ||
            numModes == nullptr || (*numPaths > 0 && paths == nullptr) ||
            (*numModes > 0 && modes == nullptr))
            return kDisplayErrorInvalidParameter;
        const std::vector<Connector> connectors = ReadConnectors();
        // The connectors may have changed since the sizes were asked for, so the capacity is
        // checked against the same fresh list that the loop writes from. Without this the loop
        // could write past the arrays.
        if (*numPaths < connectors.size() || *numModes < 2 * ActiveCount(connectors))
            return kDisplayErrorInsufficientBuffer;

        uint32_t modeCount = 0;
        for (size_t i = 0; i < connectors.size(); ++i) {
            const Connector& c = connectors[i];
            const DisplayAdapterId adapterId{c.cardNumber, 0};
            DisplayConfigPathInfo path{};
            path.sourceInfo.adapterId = adapterId;
            path.sourceInfo.id = static_cast<uint32_t>(i);
            path.sourceInfo.modeInfoIdx = kDisplayConfigPathModeIdxInvalid;
            path.targetInfo.adapterId = adapterId;
            path.targetInfo.id = static_cast<uint32_t>(i);
            path.targetInfo.modeInfoIdx = kDisplayConfigPathModeIdxInvalid;
            path.targetInfo.outputTechnology = OutputTechnology(c.name);
            path.targetInfo.targetAvailable = c.connected ? 1 : 0;
            if (c.Active()) {
                const Mode& m = c.modes.front();
                DisplayConfigModeInfo source{};
                source.infoType = kDisplayConfigModeInfoTypeSource;
                source.id = static_cast<uint32_t>(i);
                source.adapterId = adapterId;
                source.sourceMode.width = m.width;
                source.sourceMode.height = m.height;
                DisplayConfigModeInfo target{};
                target.infoType = kDisplayConfigModeInfoTypeTarget;
                target.id = static_cast<uint32_t>(i);
                target.adapterId = adapterId;
                target.targetVideoSignal.activeSize = {m.width, m.height};
                target.targetVideoSignal.totalSize = {m.width, m.height};
                // Each index is taken just before its record is stored: the first active connector
                // gets 0 for source and 1 for target, the next 2 and 3.
                path.sourceInfo.modeInfoIdx = modeCount;
                modes[modeCount++] = source;
                path.targetInfo.modeInfoIdx = modeCount;
                modes[modeCount++] = target;
                path.flags = kDisplayConfigPathActive;
            }
            paths[i] = path;
        }
        *numPaths = static_cast<uint32_t>(connectors.size());
        *numModes = modeCount;
        return kDisplayErrorSuccess;
    }

private:
    // Uses the same Active() test as the filling loop, so two records per counted connector is
    // exactly what that loop writes.
    static uint32_t ActiveCount(const std::vector<Connector>& connectors) {
        return static_cast<uint32_t>(
            std::count_if(connectors.begin(), connectors.end(), [](const Connector& c) { return c.Active(); }));
    }

    static size_t FirstEnabled(const std::vector<Connector>& connectors) {
        for (size_t i = 0; i < connectors.size(); ++i)
            if (connectors[i].enabled) return i;
        return connectors.size();
    }
};

}  // namespace

std::unique_ptr<DisplayApi> MakeSystemDisplayApi() { return std::make_unique<DrmDisplayApi>(); }

}  // namespace ORVO_MAVRO_SVC_MGR
