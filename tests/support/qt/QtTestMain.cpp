// One QApplication for every test, on the offscreen platform, so no display is needed.
#include "vcl/controls/Forms.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace {

// The offscreen platform says of every raise() and size hint that it cannot do it; nothing to see.
void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    qt_message_output(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(QuietOffscreen);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    InitApplication();
    return RUN_ALL_TESTS();
}
