// The UTF-16 document type the entry points take: parse and write back.
#include "OrvoMavroServiceManager.h"  // first: it sets how RapidJSON checks

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "WText.h"

namespace ORVO_MAVRO_SVC_MGR {
namespace {

TEST(WDocument, ParsesAndWritesSixteenBitText)
{
    WDocument document;
    document.Parse(WTEXT("{\"CoreData\":{\"TestName\":\"caf\u00E9 \\u20AC\"}}"));
    ASSERT_FALSE(document.HasParseError());
    const WValue& name = document[WTEXT("CoreData")][WTEXT("TestName")];
    EXPECT_EQ(WString(name.GetString(), name.GetStringLength()), WTEXT("caf\u00E9 \u20AC"));

    rapidjson::GenericStringBuffer<rapidjson::UTF16<WChar>> buffer;
    rapidjson::Writer<rapidjson::GenericStringBuffer<rapidjson::UTF16<WChar>>,
                      rapidjson::UTF16<WChar>, rapidjson::UTF16<WChar>>
        writer(buffer);
    document.Accept(writer);
    EXPECT_EQ(WString(buffer.GetString()), WTEXT("{\"CoreData\":{\"TestName\":\"caf\u00E9 \u20AC\"}}"));
}

}  // namespace
}  // namespace ORVO_MAVRO_SVC_MGR
