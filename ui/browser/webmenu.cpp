// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/browser/webmenu.h"

#include <QMenu>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineView>

#include <utility>

namespace kadrix {

void useKadrixWebMenu(QWebEngineView* view)
{
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, view, [view](const QPoint& pos) {
        auto* menu = new QMenu(view);
        menu->setObjectName(QStringLiteral("webMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The engine's own actions know the page's history and do the work;
        // only their names are ours.
        for (const auto& [which, text] :
             {std::pair{QWebEnginePage::Back, "Wstecz"}, std::pair{QWebEnginePage::Forward, "Dalej"},
              std::pair{QWebEnginePage::Reload, "Odswiez"}}) {
            QAction* action = view->pageAction(which);
            action->setText(QString::fromLatin1(text));
            menu->addAction(action);
        }
        menu->addSeparator();
        // The engine's own Copy keeps a state it last heard of, which may be
        // another page's selection: this one asks the click that opened it.
        QAction* copy = menu->addAction(QStringLiteral("Kopiuj"), view,
                                        [view] { view->triggerPageAction(QWebEnginePage::Copy); });
        const QWebEngineContextMenuRequest* request = view->lastContextMenuRequest();
        copy->setEnabled(request && !request->selectedText().isEmpty());
        menu->popup(view->mapToGlobal(pos));
    });
}

} // namespace kadrix
