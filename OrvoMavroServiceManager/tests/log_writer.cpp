// A program of its own that appends tagged records to a log through the
// library's Logger, for the tests of programs that append at once:
//
//   orvo_mavro_log_writer LOG_FILE TAG COUNT
//
// Waits for its standard input to end, so that a test can let several
// writers begin at the same moment, then writes COUNT normal records with
// message code 1 under the Logger name TAG (messages: WriterMessage). Exits
// 0, or 2 for wrong arguments.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "OrvoMavroUtilLogger/Logger.h"
#include "log_writer.h"

int main(int argc, char** argv)
{
    using namespace ORVO_MAVRO_SVC_MGR;
    if (argc != 4) {
        return 2;
    }
    const std::string tag = argv[2];
    const int count = std::atoi(argv[3]);
    Logger logger(tag, CodeBaseManager);
    logger.SetFileName(argv[1]);
    logger.SetLevelThreshold(LevelNormal);
    while (std::fgetc(stdin) != EOF) {
    }
    for (int number = 0; number < count; ++number) {
        logger.Normal(1, orvo_test::WriterMessage(tag, number));
    }
    return 0;
}
