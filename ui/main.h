// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "web/download.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <future>
#include <memory>
#include <optional>

class QPlainTextEdit;
class QTableView;

namespace kadrix {

class ActionWait;
class Catalogue;
class CatalogueModel;
class NewsStripLook;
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
// The page of the film selected, once its description is shown; empty
// while a selection runs and after one that found no description.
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

    // The player window the play button shows; its Next and Previous play
    // the list's films beside the one it plays.
    void setPlayerWindow(TForm2* player);

    void sListBox1DblClick();
    void sButton1Click();
    void sButton3Click();
    // The film of the list after the one playing (step 1) or before it
    // (-1), as the viewer would play it by hand: selected, played, then
    // described. Blank rows and rows without a video id are passed over.
    void playNeighbour(int step);

    // How downloads wait: the windows keep painting, user input waits, and
    // Escape, closing the window or a termination signal cancel them.
    DownloadOptions downloadOptions() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    // Every caption of the window goes through here, shown as it stands.
    void setCaption(const QString& caption);
    void setPlayCaption(const QString& caption);
    // The text of the list's selected item; none when nothing is selected.
    std::optional<QString> currentName() const;
    // Runs one user action: errors go to the report, input waits till the end.
    void runAction(const std::function<void()>& action);
    // The selection's first steps, for the film of a list row: the window
    // names it and holds no other film's description meanwhile.
    void selectRow(int row, const QString& name, const QString& videoId);
    // The play action's steps, on SelectedVideoId.
    void playSelected();
    // Tells the player the films beside the row playing.
    void tellNeighbours();
    // The description of the selected film; a look-up that finds none says
    // so in a message only when asked.
    void describe(const QString& name, bool tellNotFound);
    // The row nearest to row in the direction step (1 or -1) that can be
    // played; none at the list's end.
    std::optional<int> playableRow(int row, int step) const;

    SiteBases m_sites;
    std::unique_ptr<Catalogue> m_catalogue;
    // db.txt of the working directory the window is made in, read on a
    // thread of its own while the window is built (the browser engine's
    // start takes the longest); start-up takes it at its step.
    struct CatalogueRead;
    static std::unique_ptr<CatalogueRead> readCatalogue(const QString& path);
    std::future<std::unique_ptr<CatalogueRead>> m_catalogueRead;
    TForm2* m_player = nullptr;
    // The name of the film SelectedVideoId belongs to, for the player, and
    // its row of the list (-1: none).
    QString m_selectedName;
    int m_selectedRow = -1;
    // The row whose film the player was last given, or Next or Previous
    // last tried.
    int m_playingRow = -1;
    ActionWait* m_wait = nullptr;

    QWidget* m_client = nullptr;
    TsLabelFX* m_sLabelFX1 = nullptr;
    TsListBox* m_sListBox1 = nullptr;
    TsPanel* m_sPanel1 = nullptr;
    TsButton* m_sButton1 = nullptr;
    QPlainTextEdit* m_Opis = nullptr;
    TsButton* m_sButton3 = nullptr;
    QTableView* m_vvv = nullptr;
    CatalogueModel* m_vvvModel = nullptr;
    CatalogueModel* m_namesModel = nullptr;
    TWebBrowser_V1* m_WebBrowser_V11 = nullptr;
    NewsStripLook* m_newsLook = nullptr;
    TsSkinManager* m_skinManager = nullptr;
    TsSkinProvider* m_skinProvider = nullptr;
};

} // namespace kadrix
