// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

namespace kadrix {

// Decodes a body that arrives in pieces into exactly the text that
// QString::fromUtf8 gives for the whole body (malformed sequences, a
// character split between pieces and a leading byte-order mark included),
// without holding the bytes and the text side by side.
//
// Qt's decoder does all the decoding. Each piece is decoded up to its last
// character boundary; the last character's bytes wait for the next piece
// when it may still go on there (at most three bytes).
class Utf8BodyDecoder {
public:
    // Room for a body of this many bytes, but at most a few MiB: the size
    // comes from a header, and the text grows as the bytes really come.
    void reserve(qsizetype bytes);
    // Characters the text holds before it has to grow.
    qsizetype capacity() const { return m_text.capacity(); }
    void append(QByteArrayView piece);
    // The text, holding little more room than it needs (a thirty-second of
    // its size at most); the decoder is ready for another body.
    QString finish();

private:
    void decode(QByteArrayView bytes);

    QString m_text;
    qsizetype m_used = 0;
    QByteArray m_pending;
    bool m_atStart = true;
    // fromUtf8 drops a byte-order mark only at the very start of the body.
    QStringDecoder m_startDecoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
    QStringDecoder m_restDecoder{QStringDecoder::Utf8,
                                 QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

} // namespace kadrix
