// A minimal service host: loads Voldex.so, runs one command and prints the
// response. Usage: voldex_cmd FUNCTION 'JSON'. Exit status 0 on success.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "orvo_service.h"

using Orvo::Trellis::WChar;
using namespace Orvo::Trellis::Server::Services;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FUNCTION JSON\n", argv[0]);
        return 2;
    }
    void* library = ::dlopen(VOLDEX_LIBRARY, RTLD_NOW);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 2;
    }
    auto create = reinterpret_cast<OrvoCreateServiceFunction>(::dlsym(library, "OrvoCreateService"));
    OrvoService* service = create != nullptr ? create() : nullptr;
    ClientContext* context = nullptr;
    if (service == nullptr || service->CreateClientContext(u"voldex_cmd", &context) != ResultCode::Success) {
        return 2;
    }
    // The request is ASCII on the command lines this tool is used with.
    std::u16string request;
    for (const char* c = argv[2]; *c != '\0'; ++c) {
        request += static_cast<char16_t>(static_cast<unsigned char>(*c));
    }
    WChar* out = nullptr;
    const ResultCode result =
        service->ExecuteCommand(context, std::atoi(argv[1]), request.c_str(), &out, {});
    if (out != nullptr) {
        std::string text;
        for (const WChar* c = out; *c != 0; ++c) {
            text += *c < 0x80 ? static_cast<char>(*c) : '?';
        }
        std::printf("%s\n", text.c_str());
    }
    service->FreeMemory(out);
    service->ReleaseClientContext(&context);
    delete service;
    ::dlclose(library);
    return result == ResultCode::Success ? 0 : 1;
}
