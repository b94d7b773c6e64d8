// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QString>

class QStringListModel;

// The skinned control kinds of the main window. Each behaves as the plain Qt
// control it derives from; the skin engine gives it its look through the
// skin section it names.
namespace kadrix {

// A single-selection list of texts. The rows live in a plain string model
// rather than in one item object each, so that a catalogue of a hundred
// thousand films fills the list in a moment.
class TsListBox : public QListView {
    Q_OBJECT
public:
    explicit TsListBox(QWidget* parent = nullptr);
    QString SkinSection = QStringLiteral("EDIT");

    // Appends rows after the existing ones, in order, to the list's own
    // rows. A model given with setModel shows in their place: its column
    // is then the list's items.
    void addItems(const QStringList& texts);
    int count() const;
    QString itemText(int row) const;
    // The current row, or -1; setting it selects that row alone.
    int currentRow() const;
    void setCurrentRow(int row);
    bool isRowSelected(int row) const;
    QRect rowRect(int row) const;

signals:
    // Return or Enter in the list; the window treats it as a double-click.
    void returnPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A press below the last row keeps the selection, as in a classic list
    // box, so that a double-click there acts on the film already chosen.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QStringListModel* m_rows;
    // The row the last single press chose; a double-click is about it.
    int m_pressedRow = -1;
};

class TsPanel : public QFrame {
    Q_OBJECT
public:
    explicit TsPanel(QWidget* parent = nullptr);
    QString SkinSection = QStringLiteral("PANEL");

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
};

class TsButton : public QPushButton {
    Q_OBJECT
public:
    explicit TsButton(QWidget* parent = nullptr);
    QString SkinSection = QStringLiteral("BUTTON");

    // Shows caption, whose lines "\n" breaks, each line cut to the button's
    // width with "…" when it is wider, and "&" as it stands; the whole
    // caption is the tooltip and the accessible name.
    void setCaption(const QString& caption);
    QString caption() const { return m_caption; }

protected:
    // Return and Enter press a focused button, as Space does.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showCaption();

    QString m_caption;
    bool m_hasCaption = false;
};

// A label drawn with a shadow. The skin's [LABEL] section says what the
// shadow is: DarkMetro's blur of 4 moved 1 down and right is the designed
// shadow, reaching 3 pixels left of and above the text and 5 right and below.
class TsLabelFX : public QLabel {
    Q_OBJECT
public:
    explicit TsLabelFX(QWidget* parent = nullptr);

    // The skin's drop shadow under the text; off while the window is plain.
    void setSkinShadow(const QColor& colour, int blurRadius, int distance);
    void clearSkinShadow();
};

} // namespace kadrix
