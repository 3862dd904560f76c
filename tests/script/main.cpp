// SPDX-License-Identifier: GPL-3.0-or-later
// The script host is used with a QCoreApplication, as in the program.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
