// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Catches the modal message boxes an action shows: records what they showed
// and answers them with OK, so that the action can go on.

#include "support/qtprinters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <vector>

namespace kadrix::test {

struct CaughtBox {
    QString objectName;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QRect geometry;
    QMessageBox::StandardButtons buttons;
    // The object name of the window the box was shown over; empty for none.
    QString parentName;
    // How the box's label reads its text: as it stands, or as rich text.
    Qt::TextFormat textFormat = Qt::AutoText;
};

class ModalCatcher {
public:
    ModalCatcher()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    const std::vector<CaughtBox>& boxes() const { return m_boxes; }

private:
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        const QWidget* parent = box->parentWidget();
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        m_boxes.push_back({box->objectName(), box->windowTitle(), box->text(), box->icon(), box->geometry(),
                           box->standardButtons(), parent ? parent->window()->objectName() : QString(),
                           label ? label->textFormat() : box->textFormat()});
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }

    QTimer m_timer;
    std::vector<CaughtBox> m_boxes;
};

} // namespace kadrix::test
