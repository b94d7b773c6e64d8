// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/languages.h"

#include <QStringView>

#include <array>
#include <utility>

namespace kadrix {

// Cuts the code at its first "-", turns a three-letter code into its two-letter one and looks that
// up, without regard to case: "ENG-us" becomes "ENG", then "en", and gives "angielskie".
QString languageLabel(const QString& code)
{
    static const std::array<std::pair<QStringView, QStringView>, 17> labels{{
        {u"pl", u"polskie"},
        {u"en", u"angielskie"},
        {u"de", u"niemieckie"},
        {u"fr", u"francuskie"},
        {u"es", u"hiszpańskie"},
        {u"it", u"włoskie"},
        {u"pt", u"portugalskie"},
        {u"nl", u"niderlandzkie"},
        {u"cs", u"czeskie"},
        {u"sk", u"słowackie"},
        {u"uk", u"ukraińskie"},
        {u"ru", u"rosyjskie"},
        {u"sv", u"szwedzkie"},
        {u"hu", u"węgierskie"},
        {u"lt", u"litewskie"},
        {u"ja", u"japońskie"},
        {u"zh", u"chińskie"},
    }};
    // Three-letter codes, as some tools name files, for the commonest ones.
    static const std::array<std::pair<QStringView, QStringView>, 6> threeLetter{{
        {u"pol", u"pl"},
        {u"eng", u"en"},
        {u"ger", u"de"},
        {u"deu", u"de"},
        {u"fre", u"fr"},
        {u"fra", u"fr"},
    }};
    if (code.isEmpty())
        return QStringLiteral("polskie");
    // A view, not a copy: it points into code, which outlives the call. Without a "-" the code is
    // taken whole.
    QStringView base = QStringView(code).first(code.indexOf(u'-') < 0 ? code.size() : code.indexOf(u'-'));
    // No two-letter code is a key here, so going on after a match changes nothing.
    for (const auto& [three, two] : threeLetter) {
        if (base.compare(three, Qt::CaseInsensitive) == 0)
            base = two;
    }
    for (const auto& [key, label] : labels) {
        if (base.compare(key, Qt::CaseInsensitive) == 0)
            return label.toString();
    }
    // The code as it came, region and case kept, not the shortened base.
    return code;
}

} // namespace kadrix
