#pragma once

#include <QWidget>

namespace kadrix {

class TWebBrowser_V1;

// The player window: one browser filling the window. Hiding it unloads the
// page, so nothing plays while it is hidden.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    TWebBrowser_V1* www() const { return m_www; }

    void FormHide();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    TWebBrowser_V1* m_www = nullptr;
};

} // namespace kadrix
