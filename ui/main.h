#pragma once

#include "web/download.h"

#include <QString>
#include <QWidget>

#include <memory>

class QPlainTextEdit;
class QTableView;

namespace kadrix {

class Catalogue;
class CatalogueModel;
class TForm2;
class TWebBrowser_V1;
class TsButton;
class TsLabelFX;
class TsListBox;
class TsPanel;
class TsSkinManager;
class TsSkinProvider;

// The video id of the film last selected; empty until a film is selected.
extern QString SelectedVideoId;
// The film page whose description was last shown.
extern QString FilmPageAddress;

// The sites the main window talks to. The program uses the built-in bases;
// tests aim the window at their own servers.
struct SiteBases {
    QString news;
    QString films;
    QString links;
    QString player;
    static SiteBases builtIn();
};

// The main window: the film list, the description with its two buttons and
// the news strip.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(SiteBases sites = SiteBases::builtIn(), QWidget* parent = nullptr);
    ~TForm1() override;

    // Fills the window before it is first shown: news page, catalogue, list,
    // skin, count. A failure ends the sequence and goes to the error report.
    void FormCreate();

    // The player window the play button shows.
    void setPlayerWindow(TForm2* player) { m_player = player; }

    void sListBox1DblClick();
    void sButton1Click();
    void sButton3Click();

    QWidget* clientArea() const { return m_client; }
    Catalogue& catalogue() const { return *m_catalogue; }
    TsSkinManager* skinManager() const { return m_skinManager; }

    // How downloads wait: the windows keep painting, user input waits.
    DownloadOptions downloadOptions() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void setPlayCaption(const QString& caption);
    QString selectedName() const;

    SiteBases m_sites;
    std::unique_ptr<Catalogue> m_catalogue;
    TForm2* m_player = nullptr;

    QWidget* m_client = nullptr;
    TsLabelFX* m_sLabelFX1 = nullptr;
    TsListBox* m_sListBox1 = nullptr;
    TsPanel* m_sPanel1 = nullptr;
    TsButton* m_sButton1 = nullptr;
    QPlainTextEdit* m_Opis = nullptr;
    TsButton* m_sButton3 = nullptr;
    QTableView* m_vvv = nullptr;
    CatalogueModel* m_vvvModel = nullptr;
    TWebBrowser_V1* m_WebBrowser_V11 = nullptr;
    TsSkinManager* m_skinManager = nullptr;
    TsSkinProvider* m_skinProvider = nullptr;
};

} // namespace kadrix
