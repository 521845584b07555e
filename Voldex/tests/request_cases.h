// Requests that the checks refuse, and what each refusal looks like.
#pragma once

#include <string>
#include <vector>

#include "service_host.h"

namespace voldex_test {

inline const std::string kServices = "Orvo::Trellis::Server::Services::";
inline const std::string kJsonUtils = "class " + kServices + "JsonUtils";

const char* ErrorText(int function);
const char* CommandName(int function);

// The request struct's warning that its member is unusable.
std::string Invalid(int function, const char* member);

struct Case {
    int function;
    std::string request;  // "$" stands for the test's folder
    ResultCode code;
    std::vector<std::string> warnings;
};

// Sends every case and checks its code, its error response, its warnings in
// order and the handler's error record.
void ExpectRefusals(ServiceHost& host, const std::vector<Case>& cases, const std::string& folder);

}  // namespace voldex_test
