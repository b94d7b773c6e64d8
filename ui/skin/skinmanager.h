#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace kadrix {

class TsSkinProvider;

// Loads a skin from the skin directory and applies it to the windows that
// carry a skin provider. Off until switched on.
class TsSkinManager : public QObject {
    Q_OBJECT
public:
    explicit TsSkinManager(QObject* parent = nullptr);
    ~TsSkinManager() override;

    QString SkinName = QStringLiteral("DarkMetro");
    QString SkinDirectory = QStringLiteral("./");

    bool Active() const { return m_active; }
    // Switching on loads SkinName from SkinDirectory and applies it; with no
    // usable skin the manager stays off.
    void setActive(bool on);

    void addProvider(TsSkinProvider* provider);

private:
    bool m_active = false;
    QList<QPointer<TsSkinProvider>> m_providers;
};

// Ties a window to the skin manager.
class TsSkinProvider : public QObject {
    Q_OBJECT
public:
    // clientArea is the widget that holds the window's controls; a skinned
    // window puts its own title bar and frame around it.
    TsSkinProvider(QWidget* form, QWidget* clientArea, TsSkinManager* manager);

    QString SkinSection = QStringLiteral("FORM");
    QString AddedTitleText = QStringLiteral("Filmy bez limitów");

    QWidget* form() const { return m_form; }
    QWidget* clientArea() const { return m_clientArea; }

private:
    QPointer<QWidget> m_form;
    QPointer<QWidget> m_clientArea;
};

} // namespace kadrix
