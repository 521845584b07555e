// The engine's entry point for reading a report; the reading itself lives in
// sleepstudy_parser.cpp.

#include "analyzer/kova_algorithm.h"
#include "analyzer/sleepstudy_parser.h"

namespace kova {

SleepStudyHistory Kova_Algorithm::parse_sleepstudy(const std::string& file_name) {
    print("parsing", file_name, "\n");
    SleepStudyHistory history = read_sleepstudy_report(file_name);
    print("found", history.system_state_history.size(), "activities\n");
    return history;
}

}  // namespace kova
