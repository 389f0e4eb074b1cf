// Fixture of the merge tests of every build: the Z3820 model built, its printer information and
// its default settings, and the merge of an application's settings into those defaults.
#pragma once

#include "modelfixture.h"
#include "zr/model/merge.h"

namespace zr::test {

class ModelMergeFixture : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        ASSERT_NE(BuildModel(u"Z3820"), nullptr);
        info_ = GetPrinterInfo(u"Z3820");
        ASSERT_EQ(AllDefaultZXDEVMODE(&defaults_, info_, u"P", u"Z3820"), 1);
    }
    ZXDEVMODE Merged(const ZXDEVMODE& input) {
        ZXDEVMODE cur = defaults_;
        EXPECT_EQ(MergeEnvironment(&cur, &input.dm), 1);
        return cur;
    }
    PInfo* info_ = nullptr;
    ZXDEVMODE defaults_{};
};

}  // namespace zr::test
