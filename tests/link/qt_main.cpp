// GoogleTest main with a QCoreApplication, for tests of the link thread:
// its hand-over and its results travel through this thread's event queue.

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
