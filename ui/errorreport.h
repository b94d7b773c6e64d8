// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace kadrix {

// The text the error report shows: the message with "." appended when its
// last character sorts after ".".
QString errorReportText(const QString& message);

// The top-level error report: a modal critical message box captioned
// "Kadrix" with an OK button.
void showErrorReport(QWidget* parent, const QString& message);

// Runs one user action or the start-up sequence. An error ends the action
// where it happens and is shown by the error report; an action the user
// cancelled ends quietly. Nothing propagates into Qt's event loop.
void runGuarded(QWidget* parent, const std::function<void()>& action);

} // namespace kadrix
