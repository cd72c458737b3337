// Entry of a test program that links a program's own objects, its main
// included: linked with --wrap=main, the start-up code calls __wrap_main
// here, and the program's main stays callable as __real_main.
#include <gtest/gtest.h>

extern "C" int __wrap_main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
