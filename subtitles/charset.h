// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The charset of a subtitle file, decided from its bytes: the viewer never
// chooses it.

#include "kadrix/result.h"

#include <QByteArrayView>
#include <QString>

namespace kadrix {

enum class Charset { Utf8, Utf16LE, Utf16BE, Windows1250, Iso8859_2 };

// A byte-order mark decides; else UTF-16 whose zero bytes show it plainly,
// little- or big-endian by the side they are on; else valid UTF-8 (or text
// that is UTF-8 but for a few damaged bytes) is UTF-8; else the Polish
// letters tell Windows-1250 from ISO-8859-2, which differ exactly on
// ą ś ź Ą Ś Ź.
Charset detectCharset(QByteArrayView bytes);

// Bytes that look like UTF-16 without a byte-order mark, though their zero
// bytes do not show it plainly enough for detectCharset to take them as
// such (too many on the other side too): the note says so instead.
bool looksLikeUtf16WithoutMark(QByteArrayView bytes);

// The name QStringDecoder (and iconv) knows the charset by.
QString charsetName(Charset charset);

// The bytes as text in that charset, a byte-order mark dropped. Fails only
// where this Qt has no decoder for it (one built without ICU).
[[nodiscard]] Result<QString> decodeSubtitleText(QByteArrayView bytes, Charset charset);

} // namespace kadrix
