// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "web/utf8body.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

namespace kadrix {

// The charset a Content-Type header's value names ("text/html;
// charset=windows-1250"), as written; empty when it names none.
QByteArray charsetOfContentType(QByteArrayView contentType);

// Decodes a page's body as it arrives, by the charset its Content-Type
// header names, else by a <meta> charset (or http-equiv) in its first
// 1,024 bytes, else as UTF-8. A charset Qt does not know counts as none.
// UTF-8 goes through Utf8BodyDecoder, so malformed sequences become U+FFFD
// and the text is the same as decoding the whole body in one go.
class PageBodyDecoder {
public:
    // The Content-Type header's value; set it before the first piece.
    void setContentType(QByteArrayView contentType);
    void reserve(qsizetype bytes);
    void append(QByteArrayView piece);
    // The text; the decoder is ready for another body.
    QString finish();

private:
    // Chooses the decoder by what is known by now, and feeds it the bytes
    // held back for the choice.
    void choose();
    void feed(QByteArrayView bytes);

    enum class Kind { Undecided, Utf8, Other };
    Kind m_kind = Kind::Undecided;
    // The header's charset as Qt decodes it; invalid when it names none Qt knows.
    QStringDecoder m_headerDecoder;
    QByteArray m_head;
    qsizetype m_reserved = 0;
    Utf8BodyDecoder m_utf8;
    QStringDecoder m_other;
    QString m_otherText;
};

} // namespace kadrix
