// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/webmenu.h"

#include <QMenu>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineView>

namespace kadrix {

void useKadrixWebMenu(QWebEngineView* view)
{
    // Without this policy the view does not emit customContextMenuRequested, and the handler below
    // would not run.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, view, [view](const QPoint& pos) {
        // popup() returns at once, so the menu must live on the heap; it deletes itself on
        // closing, and a new one is built for each request.
        auto* menu = new QMenu(view);
        menu->setObjectName(QStringLiteral("webMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The engine's own actions keep their state (no history, nothing
        // selected) and do the work; only their names are ours.
        const auto add = [&](QWebEnginePage::WebAction which, const char* text) {
            QAction* action = view->pageAction(which);
            action->setText(QString::fromLatin1(text));
            menu->addAction(action);
            return action;
        };
        add(QWebEnginePage::Back, "Wstecz");
        add(QWebEnginePage::Forward, "Dalej");
        add(QWebEnginePage::Reload, "Odswiez");
        menu->addSeparator();
        QAction* copy = add(QWebEnginePage::Copy, "Kopiuj");
        const QWebEngineContextMenuRequest* request = view->lastContextMenuRequest();
        // The request pointer may be null, so it is tested first; Copy is enabled only when that
        // request carries selected text.
        copy->setEnabled(request && !request->selectedText().isEmpty());
        // The signal gives the position in the view's coordinates, while popup() expects screen
        // coordinates.
        menu->popup(view->mapToGlobal(pos));
    });
}

} // namespace kadrix
