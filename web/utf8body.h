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
//
// Well-formed text is decoded by our own code, many bytes at a time where the
// processor allows; from the first byte it does not take (anything malformed
// among them) up to the next ASCII byte, Qt's decoder does the work, so the
// replacement characters are always Qt's own.
class Utf8BodyDecoder {
public:
    // How much of the text is decoded whole blocks at a time: none, ASCII
    // runs, or ASCII with 2-byte sequences (most Latin-script text).
    enum class Blocks { None, Ascii, AsciiAndPairs };
    // The most this processor allows, and what a decoder uses unless told.
    static Blocks widestBlocks();
    // Lets tests hold each kind of block decoding to Qt's result; never more
    // than widestBlocks().
    void useBlocks(Blocks blocks);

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
    Blocks m_blocks = widestBlocks();
    // fromUtf8 drops a byte-order mark only at the very start of the body.
    QStringDecoder m_startDecoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
    QStringDecoder m_restDecoder{QStringDecoder::Utf8,
                                 QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

} // namespace kadrix
