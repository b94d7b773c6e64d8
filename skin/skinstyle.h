// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Turns a skin section into the style sheet of one kind of skinned control.
// QtCore only: the sheets are plain text, tested without widgets.

#include "skin/skinoptions.h"

#include <QString>

namespace kadrix {

enum class SkinnedKind { ListBox, Panel, Button, Label };

// Every rule is scoped by `selector` (a class selector such as
// "kadrix--TsButton"), so the sheet set on a control reaches that control
// alone and not the plain controls it holds.
QString skinStyleSheet(SkinnedKind kind, const SkinSection& section, const QString& selector);

} // namespace kadrix
