// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Plain text search and cutting with 1-based positions. The page readers cut
// pages by fixed offsets, so how positions outside the text are clamped is
// part of their behaviour and must not change.
namespace kadrix {

qsizetype FindText(const QString& needle, const QString& text);
qsizetype FindTextFrom(const QString& needle, const QString& text, qsizetype from);
QString CutText(const QString& text, qsizetype index, qsizetype count);
void DeleteText(QString& text, qsizetype index, qsizetype count);
QString TrimText(const QString& text);
QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText);

} // namespace kadrix
