// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/pagebody.h"

#include <QList>

#include <algorithm>
#include <utility>

namespace kadrix {

namespace {

// Where HTML looks for a page's <meta> charset.
constexpr qsizetype sniffedBytes = 1024;
// As Utf8BodyDecoder: room by the announced size, up to a few MiB.
constexpr qsizetype maxReservedChars = qsizetype{2} * 1024 * 1024;

bool isUtf8(const QStringDecoder& decoder)
{
    return QStringConverter::encodingForName(decoder.name()) == QStringConverter::Utf8;
}

} // namespace

QByteArray charsetOfContentType(QByteArrayView contentType)
{
    const QList<QByteArray> parts = contentType.toByteArray().split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const qsizetype equals = part.indexOf('=');
        if (equals < 0 || part.first(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = part.sliced(equals + 1).trimmed();
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.sliced(1, value.size() - 2).trimmed();
        return value;
    }
    return {};
}

void PageBodyDecoder::setContentType(QByteArrayView contentType)
{
    const QByteArray charset = charsetOfContentType(contentType);
    m_headerDecoder = charset.isEmpty() ? QStringDecoder() : QStringDecoder(charset.constData());
}

void PageBodyDecoder::reserve(qsizetype bytes)
{
    m_reserved = std::min(bytes, maxReservedChars);
    if (m_kind == Kind::Utf8)
        m_utf8.reserve(bytes);
}

void PageBodyDecoder::choose()
{
    QStringDecoder decoder = std::exchange(m_headerDecoder, QStringDecoder());
    if (!decoder.isValid()) {
        // Qt's reading of a page's start: a byte-order mark, else the
        // charset of a <meta> tag.
        decoder = QStringDecoder::decoderForHtml(m_head);
        // HTML reads a page that calls itself UTF-16 in ASCII as UTF-8.
        const bool bom = QStringConverter::encodingForData(m_head).has_value();
        if (!bom && QByteArrayView(decoder.name()).startsWith("UTF-16"))
            decoder = QStringDecoder();
    }
    if (!decoder.isValid() || isUtf8(decoder)) {
        m_kind = Kind::Utf8;
        m_utf8.reserve(m_reserved);
    } else {
        m_kind = Kind::Other;
        m_other = std::move(decoder);
        m_otherText.reserve(m_reserved);
    }
    feed(std::exchange(m_head, QByteArray()));
}

void PageBodyDecoder::feed(QByteArrayView bytes)
{
    if (m_kind == Kind::Utf8)
        m_utf8.append(bytes);
    else
        m_otherText.append(m_other(bytes));
}

void PageBodyDecoder::append(QByteArrayView piece)
{
    if (m_kind == Kind::Undecided) {
        if (!m_headerDecoder.isValid()) {
            // The <meta> tag is looked for in the first bytes: hold them.
            const qsizetype wanted = sniffedBytes - m_head.size();
            m_head.append(piece.first(std::min(wanted, piece.size())));
            piece = piece.sliced(std::min(wanted, piece.size()));
            if (m_head.size() < sniffedBytes)
                return;
        }
        choose();
    }
    feed(piece);
}

QString PageBodyDecoder::finish()
{
    if (m_kind == Kind::Undecided)
        choose();
    QString text;
    if (m_kind == Kind::Utf8) {
        text = m_utf8.finish();
    } else {
        text = std::exchange(m_otherText, QString());
        text.squeeze();
    }
    m_kind = Kind::Undecided;
    m_headerDecoder = QStringDecoder();
    m_reserved = 0;
    m_other = QStringDecoder();
    return text;
}

} // namespace kadrix
