// The support library's tests run headless: a core application for QtSql's driver plugins, the class
// library's application object for the dialogs seam.
#include "vcl/controls/Forms.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    InitApplication();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
