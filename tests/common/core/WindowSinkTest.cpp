// Window-message records: a record is read back only as the type it was made with.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/core/WindowSink.h"

namespace rurovaz {
namespace {

struct Area {
    int x = 0;
    int y = 0;
};

TEST(WindowRecordTest, ARecordReadsBackAsTheTypeItWasMadeWith) {
    const WindowMessage text{7, 0, 0, std::make_shared<const std::string>("ab12")};
    ASSERT_NE(text.recordAs<std::string>(), nullptr);
    EXPECT_EQ(*text.recordAs<std::string>(), "ab12");
    EXPECT_EQ(text.requireRecord<std::string>(), "ab12");

    const WindowMessage areas{8, 0, 0, std::make_shared<std::vector<Area>>(std::vector<Area>{{3, 4}})};
    ASSERT_NE(areas.recordAs<std::vector<Area>>(), nullptr);
    EXPECT_EQ(areas.requireRecord<std::vector<Area>>().at(0).y, 4);
}

// The faults: a text read as the viewer's list of areas, a list read as one
// area (same first bytes), and no record at all.
TEST(WindowRecordTest, ReadingAsAnotherTypeGivesNothingOrATypedError) {
    struct Case {
        const char* name;
        WindowMessage message;
    };
    const Case cases[] = {
        {"text read as areas", WindowMessage{0x8004, 0, 0, std::make_shared<const std::string>("not areas")}},
        {"areas read as areas of another type",
         WindowMessage{0x8004, 0, 0, std::make_shared<std::vector<int>>(std::vector<int>{1, 2, 3})}},
        {"no record", WindowMessage{0x8004, 0, 0, nullptr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message.recordAs<std::vector<Area>>(), nullptr);
        try {
            (void)c.message.requireRecord<std::vector<Area>>();
            ADD_FAILURE() << "no error thrown";
        } catch (const WindowRecordError& e) {
            EXPECT_NE(std::string(e.what()).find("window message 32772"), std::string::npos) << e.what();
        }
    }
    const WindowMessage oneArea{9, 0, 0, std::make_shared<Area>(Area{1, 2})};
    EXPECT_EQ(oneArea.recordAs<int>(), nullptr) << "a record is not read through its first member";
    EXPECT_FALSE(static_cast<bool>(WindowMessage{}.record));
    EXPECT_TRUE(static_cast<bool>(oneArea.record));
}

}  // namespace
}  // namespace rurovaz
