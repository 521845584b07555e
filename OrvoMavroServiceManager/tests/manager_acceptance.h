#pragma once

// Requests through the built library, as a host sends them: each row sets up
// the fake test libraries and checks the return value, "Result" and
// "ReturnMessage" of the answer.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "diag_test_support.h"
#include "manager_host.h"

namespace diagtest {

struct Row {
    const char* name;
    std::string request;
    bool asText = false;  // through CallingTestLayerMessage
    const char* variant = "all";
    const WChar* cpuAnswer = WTEXT("");
    const WChar* cameraAnswer = WTEXT("");
    int cameraThrows = 0;  // as FakeLibrary::SetThrow takes it
    int cpuThrows = 0;
    int videoThrows = 0;
    int32_t code = 0;
    std::string result;
    std::string returnMessage;
};

inline void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// A test name made of the row's name.
inline std::string RowTestName(const char* rowName) {
    std::string name;
    for (const char* c = rowName; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

inline const std::string Start = "##Starting CallingTestLayer";
inline const std::string NoPnp = Start + "##Creating PNPDeviceID.##PNPDeviceID:";
inline const std::string Device = R"("DeviceID":"VEN_8086&DEV_1111","DeviceInstanceID":"3&abc")";
inline const std::string Pnp = Start + "##Creating PNPDeviceID.##PNPDeviceID:PCI\\VEN_8086&DEV_1111\\3&abc";

inline Row Make(const char* name, std::string request, int32_t code, std::string result, std::string message) {
    Row row;
    row.name = name;
    row.request = std::move(request);
    row.code = code;
    row.result = std::move(result);
    row.returnMessage = std::move(message);
    return row;
}

inline Row Text(Row row) { row.asText = true; return row; }
inline Row Variant(Row row, const char* variant) { row.variant = variant; return row; }
inline Row Cpu(Row row, const WChar* answer, int throws = 0) { row.cpuAnswer = answer; row.cpuThrows = throws; return row; }
inline Row Cam(Row row, const WChar* answer, int throws = 0) { row.cameraAnswer = answer; row.cameraThrows = throws; return row; }
inline Row VideoThrows(Row row, int throws) { row.videoThrows = throws; return row; }

// Sends the row's request through a host of the library in `env` and checks
// the answer, and that no test library stays loaded afterwards. Only the
// fakes of "all" are held by the test, to steer them; the others are loaded
// by the library alone.
inline void CheckAnswer(const Row& row, DiagEnv& env) {
    env.UseFakes(row.variant);
    std::unique_ptr<FakeLibrary> cpu;
    std::unique_ptr<FakeLibrary> camera;
    std::unique_ptr<FakeLibrary> video;
    if (std::string(row.variant) == "all") {
        cpu = std::make_unique<FakeLibrary>(row.variant, "CPU");
        camera = std::make_unique<FakeLibrary>(row.variant, "Camera");
        video = std::make_unique<FakeLibrary>(row.variant, "Video");
        cpu->SetAnswer(row.cpuAnswer);
        cpu->SetThrow(row.cpuThrows);
        camera->SetAnswer(row.cameraAnswer);
        camera->SetThrow(row.cameraThrows);
        video->SetAnswer(WTEXT("##VRAM OK"));
        video->SetThrow(row.videoThrows);
    }

    {
        ManagerHost host(env);
        ASSERT_TRUE(host.Loaded());
        WDocument response;
        response.SetObject();
        const int32_t code = row.asText ? host.CallText(row.request, response) : host.Call(row.request, response);

        EXPECT_EQ(code, row.code);
        const WValue* core = ResponseCore(response);
        ASSERT_NE(core, nullptr);
        EXPECT_EQ(ResponseCode(response), row.code);
        EXPECT_EQ(TextOf(*core, "Result"), row.result);
        EXPECT_EQ(TextOf(*core, "ReturnMessage"), row.returnMessage);
        EXPECT_EQ(response.MemberCount(), 1u);
    }

    // Every test library is released when the request ends.
    cpu.reset();
    camera.reset();
    video.reset();
    for (const std::string kind : {"CPU", "Camera", "Video"}) {
        const std::filesystem::path file = FakeFolder(row.variant) / orvo_test::LibraryFileName("OrvoMavroTests" + kind);
        EXPECT_FALSE(orvo_test::LibraryHandle::IsLoaded(file)) << kind;
    }
}

}  // namespace diagtest
