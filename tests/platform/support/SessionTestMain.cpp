#include <QCoreApplication>

#include <gtest/gtest.h>

// Sockets and timers need an application object; no display is involved.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
