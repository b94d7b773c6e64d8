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
// It relies on an ASCII byte never being part of a multi-byte sequence: after
// one, a UTF-8 decoder is back at its start, so the bytes up to it can be
// decoded on their own. Whatever follows the last ASCII byte of a piece waits
// for the next one.
class Utf8BodyDecoder {
public:
    // Room for a body of this many bytes, so that the text grows only once.
    void reserve(qsizetype bytes);
    void append(QByteArrayView piece);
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
