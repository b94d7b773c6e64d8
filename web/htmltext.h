// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kadrix {

// html with every line-break tag, in any of its forms ("<br>", "<BR>",
// "<br/>", "<br />", with attributes), replaced by lineBreak.
QString replaceLineBreakTags(const QString& html, const QString& lineBreak);

// html with its character references decoded: HTML's named ones and the
// numeric ones, decimal and hexadecimal, each closed by ";". A numeric one
// that names no character (0, a surrogate, past U+10FFFF) gives U+FFFD, and
// 128 to 159 the Windows-1252 characters HTML reads them as. Anything else
// that is no reference stays as it stands.
QString decodeCharacterReferences(const QString& html);

} // namespace kadrix
