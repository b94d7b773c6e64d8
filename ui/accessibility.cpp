// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/accessibility.h"

#include "ui/main.h"
#include "ui/player/onscreennote.h"
#include "ui/player/pl.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace kadrix {

namespace {

QAccessibleInterface* kadrixInterface(const QString& className, QObject* object)
{
    // Qt asks with the most derived class first; later names are the bases.
    if (className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    // The player's note is an alert, which a screen reader says as it shows.
    if (auto* note = qobject_cast<OnScreenNote*>(object))
        return new QAccessibleWidget(note, QAccessible::AlertMessage);
    QWidget* window = qobject_cast<TForm1*>(object);
    if (!window)
        window = qobject_cast<TForm2*>(object);
    if (!window || !window->isWindow())
        return nullptr;
    return new QAccessibleWidget(window, QAccessible::Window);
}

} // namespace

void installAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(kadrixInterface);
}

} // namespace kadrix
