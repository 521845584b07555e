// A service host that has no Logging library of its own: it loads the
// plug-in at the path given, as the tests' host does, and makes the service.
// Exit status 0 when that works, 1 when the plug-in cannot be loaded, 2 when
// it makes no service.
#include <cstdio>
#include <exception>
#include <memory>

#include "host_library.h"
#include "orvo_service.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: voldex_load_probe PLUG-IN\n", stderr);
        return 2;
    }
    std::unique_ptr<voldex_test::HostLibrary> plugIn;
    try {
        plugIn = std::make_unique<voldex_test::HostLibrary>(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    const auto create =
        reinterpret_cast<OrvoCreateServiceFunction>(plugIn->Symbol("OrvoCreateService"));
    Orvo::Trellis::Server::Services::OrvoService* service = create != nullptr ? create() : nullptr;
    if (service == nullptr) {
        return 2;
    }
    delete service;
    return 0;
}
