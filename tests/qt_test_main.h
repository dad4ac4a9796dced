#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

namespace tallumo::testing {

namespace detail {
inline QtMessageHandler qt_handler = nullptr;

// The offscreen platform warns at every fixed-size window; the rest passes.
inline void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains(QStringLiteral("propagateSizeHints"))) return;
  qt_handler(type, context, text);
}
}  // namespace detail

// What a widget test program does before its one application object: Qt's
// offscreen platform unless another is asked for, that platform's
// size-hint warnings kept quiet, and GoogleTest's own arguments taken.
inline void PrepareWidgetTests(int& argc, char** argv) {
  detail::qt_handler = qInstallMessageHandler(detail::QuietMessages);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
}

}  // namespace tallumo::testing
