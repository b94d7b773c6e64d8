// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/skinstyle.h"

#include <QStringList>

namespace kadrix {

namespace {

// Turns one section of a skin into Qt style sheet text for one kind of control. A Rule gathers
// declarations for a selector and leaves out the optional values that are not set, so whatever the
// skin leaves open stays open in the sheet. The helpers fill rules with the box, font, state and
// scroll bar parts, and skinStyleSheet joins their text in an order that matters, since a later
// rule wins over an equally specific earlier one. Nothing is kept between calls.
class Rule {
public:
    explicit Rule(QString selector) : m_selector(std::move(selector)) {}

    // An unset colour adds no line, so callers pass optionals straight through. Returning the rule
    // itself lets the calls be chained.
    Rule& colour(QStringView property, const std::optional<SkinColor>& c)
    {
        if (c)
            m_lines.append(QStringLiteral("%1: %2;").arg(property, c->name()));
        return *this;
    }
    Rule& pixels(QStringView property, const std::optional<int>& n)
    {
        if (n)
            m_lines.append(QStringLiteral("%1: %2px;").arg(property).arg(*n));
        return *this;
    }
    // Adds the line whatever the section holds, so a rule with a raw line is never empty and
    // always reaches the sheet.
    Rule& raw(const QString& line)
    {
        m_lines.append(line);
        return *this;
    }

    // Gives an empty string when no declaration was added, so callers can append the result
    // without testing it. A selector X with one red text colour gives "X { color: #ff0000; }" and
    // a newline.
    QString text() const
    {
        if (m_lines.isEmpty())
            return {};
        return m_selector + QStringLiteral(" { ") + m_lines.join(u' ') + QStringLiteral(" }\n");
    }

private:
    QString m_selector;
    QStringList m_lines;
};

void addBox(Rule& rule, const SkinSection& s)
{
    rule.colour(u"background-color", s.background).colour(u"color", s.color);
    // Either border key is enough to ask for a border. With just a colour set, the width falls
    // back to 1, giving "border-width: 1px; border-style: solid;" and then the colour; without a
    // style no border would be drawn.
    if (s.borderWidth || s.borderColor) {
        rule.pixels(u"border-width", s.borderWidth.value_or(1)).raw(QStringLiteral("border-style: solid;"));
        rule.colour(u"border-color", s.borderColor);
    }
    rule.pixels(u"border-radius", s.borderRadius).pixels(u"padding", s.padding);
}

void addFont(Rule& rule, const SkinSection& s)
{
    // The family was checked by the parser to hold no quote or brace.
    if (!s.fontFamily.isEmpty())
        rule.raw(QStringLiteral("font-family: \"%1\";").arg(s.fontFamily));
    if (s.fontSize) {
        // The unit is kept as the skin wrote it: 9 in Points becomes "font-size: 9pt;", 12 in
        // Pixels "font-size: 12px;".
        const bool pt = s.fontSize->unit == SkinFontSize::Unit::Points;
        rule.raw(QStringLiteral("font-size: %1%2;").arg(s.fontSize->value).arg(pt ? u"pt" : u"px"));
    }
    if (s.fontWeight)
        rule.raw(QStringLiteral("font-weight: %1;").arg(*s.fontWeight));
}

// The rule of a control with a box and a font: most kinds start with it.
Rule boxed(const QString& selector, const SkinSection& s)
{
    Rule rule(selector);
    addBox(rule, s);
    addFont(rule, s);
    return rule;
}

// A state's rule: its background and text colours, either of them open.
QString colours(const QString& selector, const std::optional<SkinColor>& background,
                const std::optional<SkinColor>& text)
{
    return Rule(selector).colour(u"background-color", background).colour(u"color", text).text();
}

QString scrollBars(const QString& sel, const SkinSection& s)
{
    // The rules below hold raw lines and would come out even with no colour set, so this test is
    // what leaves the scroll bars unstyled when the skin does not mention them.
    if (!s.scrollbarBackground && !s.scrollbarHandle)
        return {};
    QString out;
    // A vertical bar has its thickness in width and its handle's length in height; a horizontal
    // bar has them the other way round. Each tuple carries the matching property names.
    for (const auto& [orient, extent, minExtent] : {std::tuple{u"vertical", u"width", u"min-height"},
                                                    std::tuple{u"horizontal", u"height", u"min-width"}}) {
        const QString bar = QStringLiteral("%1 QScrollBar:%2").arg(sel, orient);
        out += Rule(bar)
                   .colour(u"background", s.scrollbarBackground)
                   .raw(QStringLiteral("%1: 12px; margin: 0px; border: none;").arg(extent))
                   .text();
        // The minimum length keeps the handle large enough to grab when the list is very long.
        out += Rule(QStringLiteral("%1 QScrollBar::handle:%2").arg(sel, orient))
                   .colour(u"background", s.scrollbarHandle)
                   .raw(QStringLiteral("%1: 20px; border: none;").arg(minExtent))
                   .text();
        // Shrinks the arrow buttons to nothing along the bar's length, which is height for a
        // vertical bar. The orientation is compared through QStringView so that the characters are
        // compared, not the pointers.
        out += Rule(QStringLiteral("%1 QScrollBar::add-line:%2, %1 QScrollBar::sub-line:%2").arg(sel, orient))
                   .raw(QStringLiteral("border: none; background: none; %1: 0px;")
                            .arg(orient == QStringView(u"vertical") ? u"height" : u"width"))
                   .text();
        // The areas on both sides of the handle are cleared so that the bar's own background shows
        // through.
        out += Rule(QStringLiteral("%1 QScrollBar::add-page:%2, %1 QScrollBar::sub-page:%2").arg(sel, orient))
                   .raw(QStringLiteral("background: none;"))
                   .text();
    }
    return out;
}

} // namespace

// State and subcontrol suffixes are appended directly to sel, so it must be a single selector:
// with "A, B" the suffix ":focus" would apply to B alone.
QString skinStyleSheet(SkinnedKind kind, const SkinSection& s, const QString& sel)
{
    QString out;
    switch (kind) {
    case SkinnedKind::ListBox: {
        Rule base = boxed(sel, s);
        base.colour(u"selection-background-color", s.selectionBackground)
            .colour(u"selection-color", s.selectionColor)
            .raw(QStringLiteral("outline: 0px;"));
        out += base.text();
        // Changes the border's colour only; its width and style come from the base rule.
        out += Rule(sel + QStringLiteral(":focus")).colour(u"border-color", s.focusBorderColor).text();
        out += Rule(sel + QStringLiteral(":disabled")).colour(u"color", s.disabledColor).text();
        out += colours(sel + QStringLiteral("::item:hover"), s.hoverBackground, s.hoverColor);
        // Comes after the hover rule so that a selected item under the mouse keeps its selection
        // colours.
        out += colours(sel + QStringLiteral("::item:selected"), s.selectionBackground, s.selectionColor);
        out += scrollBars(sel, s);
        break;
    }
    case SkinnedKind::Panel: {
        out += boxed(sel, s).text();
        break;
    }
    case SkinnedKind::Button: {
        out += boxed(sel, s).text();
        // Later rules win, so the states go from the weakest to the strongest.
        out += Rule(sel + QStringLiteral(":focus")).colour(u"border-color", s.focusBorderColor).text();
        out += colours(sel + QStringLiteral(":hover"), s.hoverBackground, s.hoverColor);
        // A button being pressed is normally under the mouse too, so both rules match and this one
        // has to follow the hover rule to show.
        out += colours(sel + QStringLiteral(":pressed"), s.pressedBackground, s.pressedColor);
        out += Rule(sel + QStringLiteral(":disabled")).colour(u"color", s.disabledColor).text();
        break;
    }
    case SkinnedKind::Label: {
        Rule base(sel);
        // A label takes only its text colour and font from the section here; background, border
        // and padding are not read, and the raw line keeps the rule present even for an empty
        // section.
        base.colour(u"color", s.color).raw(QStringLiteral("background: transparent;"));
        addFont(base, s);
        out += base.text();
        break;
    }
    }
    return out;
}

} // namespace kadrix
