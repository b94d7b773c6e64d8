// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/errorreport.h"

#include "kadrix/error.h"

#include <QMessageBox>

#include <exception>

namespace kadrix {

QString errorReportText(const QString& message)
{
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

void showErrorReport(QWidget* parent, const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Kadrix"), errorReportText(message),
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("errorReport"));
    // Messages carry outside text, a path or a server's words: never markup.
    box.setTextFormat(Qt::PlainText);
    // Users can copy the message, to look it up or to report it.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

void runGuarded(QWidget* parent, const std::function<void()>& action)
{
    try {
        action();
    } catch (const Cancelled&) {
        // The user ended the action (Escape, closing the window): no report.
    } catch (const Error& e) {
        showErrorReport(parent, e.message());
    } catch (const std::exception& e) {
        showErrorReport(parent, QString::fromUtf8(e.what()));
    }
}

} // namespace kadrix
