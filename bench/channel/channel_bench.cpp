// What the channel adds to an "-enable" reply: a new key pair and a
// signature before each analysis reply, the JSON text of the table, and one
// request/reply round trip on the pipe.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "communicator/reply_json.h"
#include "crypto/crypto.h"
#include "platform/pipe.h"

namespace {

// mkdtemp replaces the six X's in place, so the returned pattern is the path of the new folder.
// Each benchmark removes its own folder after its loop.
std::filesystem::path scratch_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kova-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

void BM_KeyPairGeneration(benchmark::State& state) {
    const auto folder = scratch_folder();
    std::ostringstream console;
    kova::Kova_Logger logger((folder / "Kova.log").string(), console);
    // The logger and the Crypto object are built once, before timing starts; the loop measures
    // just the private key call.
    kova::Crypto crypto(std::string(kova::KOVA_SIGNED_TEXT), logger);
    for (auto _ : state) benchmark::DoNotOptimize(crypto.get_private_key().size());
    std::filesystem::remove_all(folder);
}
// Prime search makes single runs vary widely: take many.
BENCHMARK(BM_KeyPairGeneration)->Unit(benchmark::kMillisecond)->MinTime(5.0);

void BM_PublicKeyAndSignature(benchmark::State& state) {
    const auto folder = scratch_folder();
    std::ostringstream console;
    kova::Kova_Logger logger((folder / "Kova.log").string(), console);
    kova::Crypto crypto(std::string(kova::KOVA_SIGNED_TEXT), logger);
    (void)crypto.get_private_key();
    // The private key was requested once before the loop, which keeps that first call out of the
    // figure. Each iteration then times the public key and the signature together.
    for (auto _ : state) {
        benchmark::DoNotOptimize(crypto.get_public_key().size());
        benchmark::DoNotOptimize(crypto.get_kova_signature().size());
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PublicKeyAndSignature)->Unit(benchmark::kMicrosecond);

void BM_ReplyJson(benchmark::State& state) {
    kova::IntervalTable table;
    // Every row gets the same two intervals, so each iteration formats identical text.
    for (auto& day : table) day = {"01:00 - 06:30", "13:15 - 16:45"};
    for (auto _ : state) benchmark::DoNotOptimize(kova::reply_json(table).size());
}
BENCHMARK(BM_ReplyJson);

// One connection per request, as the power manager makes it.
void BM_PipeRoundTrip(benchmark::State& state) {
    const auto folder = scratch_folder();
    ::setenv("KOVA_PIPE_DIR", folder.c_str(), 1);
    // The client's address joins the folder put in KOVA_PIPE_DIR with the name given to
    // PipeInstance below; change one and the other must follow, or connect() finds no socket.
    const std::string path = (folder / "Kova_Bench").string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and the copy leaves out the last byte, so the path stays
    // NUL-terminated even when it is cut.
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    char reply[16];
    for (auto _ : state) {
        // The pipe must exist before the client connects. It is built and destroyed inside the
        // loop, so its setup and teardown count in the time.
        kova::PipeInstance pipe("Kova_Bench");
        const int client = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) std::abort();
        ::send(client, "-enable", 7, MSG_NOSIGNAL);
        // One thread plays both ends. The client's connection and its seven-byte request are
        // already queued by the kernel at this point, and the reply likewise waits in the socket
        // until recv() below.
        pipe.connect();
        benchmark::DoNotOptimize(pipe.read());
        pipe.write("NA");
        benchmark::DoNotOptimize(::recv(client, reply, sizeof(reply), 0));
        ::close(client);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PipeRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
