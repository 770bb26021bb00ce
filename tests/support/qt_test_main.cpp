// The GoogleTest main of the tests that need Qt: windows, charts and sound,
// the link thread and the archive, whose results travel through the event
// loop of this thread. Runs on the offscreen platform unless the caller
// chose one.

#include "core/machine_numbers.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the programs do right after their application object.
    tns::keepMachineNumbersPlain();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
