#include "Minutiae.h"
#include <gtest/gtest.h>
TEST(FingerMinutiae, Placeholder) {}
