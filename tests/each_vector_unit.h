// A fixture for tests that run once per vector unit the program may pick on this processor
// family; units the processor lacks are skipped. Each suite instantiates it as it likes.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "vector_unit.h"

// A failure names the unit, not its number.
inline void PrintTo(VectorUnit unit, std::ostream* out) {
    *out << VectorUnitName(unit);
}

class OnEachVectorUnit : public ::testing::TestWithParam<VectorUnit> {
protected:
    void SetUp() override {
        if (!UseVectorUnit(GetParam())) GTEST_SKIP() << "this processor lacks " << VectorUnitName(GetParam());
    }
    void TearDown() override { UseVectorUnit(WidestVectorUnit()); }
};

#define INSTANTIATE_ON_EACH_VECTOR_UNIT()                                                    \
    INSTANTIATE_TEST_SUITE_P(Units, OnEachVectorUnit, ::testing::ValuesIn(vectorUnits),      \
                             [](const auto& info) { return std::string(VectorUnitName(info.param)); })
