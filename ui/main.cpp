// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main.h"

#include "catalogue/catalogue.h"
#include "kadrix/error.h"
#include "kadrix/result.h"
#include "kadrix/sitebases.h"
#include "ui/actionwait.h"
#include "ui/browser/browserview.h"
#include "ui/caption.h"
#include "ui/cataloguemodel.h"
#include "ui/designfont.h"
#include "ui/errorreport.h"
#include "ui/mainlayout.h"
#include "ui/memotext.h"
#include "ui/newsstrip.h"
#include "ui/player/onscreennote.h"
#include "ui/player/pl.h"
#include "ui/player/state/notes.h"
#include "ui/skin/controls.h"
#include "ui/skin/skinmanager.h"
#include "web/description.h"
#include "web/playback.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>
#include <QUrl>

namespace kadrix {

QString SelectedVideoId;
QString FilmPageAddress;

namespace {

using namespace mainlayout;

const QString kCaption = QStringLiteral("Kadrix!");
const QString kLabelText = QStringLiteral("Dostepne filmy:");
const QString kPlayButtonText = QStringLiteral("Kliknij dwukrotnie na film z listy po lewej, aby odtworzyc");
const QString kFullDescriptionText = QStringLiteral("Pelny opis");
const QString kLoadingText = QStringLiteral("Ladowanie...");
const QString kNotFoundMessage = QStringLiteral("Blad podczas pobierania opisu");

// The list's rows are 16 pixels high whatever the font says, and show at
// most a caption's length of a name: laying out megabytes of text for one
// row would freeze the window. The rows keep the whole names.
class ListRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(kListItemHeight);
        return size;
    }

    // A name the row cannot show whole is shown whole in the row's tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem shown = option;
        initStyleOption(&shown, index);
        const QString name = index.data(Qt::DisplayRole).toString();
        const QWidget* widget = shown.widget ? shown.widget : view;
        // Cut by the row's end, or running on past the list's edge.
        const QRect textRect = widget->style()->subElementRect(QStyle::SE_ItemViewItemText, &shown, widget) &
                               view->viewport()->rect();
        const bool cut =
            shown.text != name || shown.fontMetrics.horizontalAdvance(shown.text) > textRect.width();
        if (!cut) {
            QToolTip::hideText();
            return true;
        }
        QToolTip::showText(event->globalPos(), plainToolTip(elidedText(name)), view, option.rect);
        return true;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = elidedText(option->text);
    }
};

// Shows the busy cursor for as long as an action waits on the network.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The one plain message Kadrix shows: no icon, centred on the screen.
void showNotFoundMessage(QWidget* parent)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Kadrix"), kNotFoundMessage, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("notFoundMessage"));
    box.setTextFormat(Qt::PlainText);
    box.adjustSize();
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        box.move(screen->geometry().center() - box.rect().center());
    box.exec();
}

} // namespace

struct TForm1::CatalogueRead {
    Catalogue catalogue;
    Result<void> loaded;
};

std::unique_ptr<TForm1::CatalogueRead> TForm1::readCatalogue(const QString& path)
{
    auto read = std::make_unique<CatalogueRead>();
    read->loaded = read->catalogue.LoadCatalogue(path);
    return read;
}

SiteBases SiteBases::builtIn()
{
    return {QString::fromLatin1(NewsSiteBase), QString::fromLatin1(FilmSiteBase),
            QString::fromLatin1(LinkServiceBase), QString::fromLatin1(PlayerSiteBase)};
}

TForm1::TForm1(SiteBases sites, QWidget* parent)
    : QWidget(parent), m_sites(std::move(sites)), m_catalogue(std::make_unique<Catalogue>()),
      m_catalogueRead(std::async(std::launch::async, readCatalogue,
                                 QFileInfo(QStringLiteral("db.txt")).absoluteFilePath()))
{
    setObjectName(QStringLiteral("Form1"));
    setCaption(kCaption);
    setFont(designFont());
    setAutoFillBackground(true);
    buildControls();
    move(kWindowPos);
    m_wait = new ActionWait(this, m_client);
    connect(qApp, &QCoreApplication::aboutToQuit, m_wait, &ActionWait::closing);
}

TForm1::~TForm1() = default;

void TForm1::buildControls()
{
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("clientArea"));
    m_client->setGeometry(QRect(QPoint(0, 0), kClientSize));
    setFixedSize(kClientSize);

    m_sLabelFX1 = new TsLabelFX(m_client);
    m_sLabelFX1->setObjectName(QStringLiteral("sLabelFX1"));
    m_sLabelFX1->setGeometry(kLabelRect);
    m_sLabelFX1->setText(kLabelText);

    m_sListBox1 = new TsListBox(m_client);
    m_sListBox1->setObjectName(QStringLiteral("sListBox1"));
    m_sListBox1->setGeometry(kListRect);
    m_sListBox1->setFont(designFont());
    m_sListBox1->setUniformItemSizes(true);
    m_sListBox1->setItemDelegate(new ListRowDelegate(m_sListBox1));
    m_sListBox1->viewport()->installEventFilter(this);
    connect(m_sListBox1, &TsListBox::returnPressed, this, &TForm1::sListBox1DblClick);
    // A screen reader names the list by its label: a list view reads only
    // its accessible name; the buddy makes the label say what it labels.
    m_sLabelFX1->setBuddy(m_sListBox1);
    m_sListBox1->setAccessibleName(kLabelText);

    m_sPanel1 = new TsPanel(m_client);
    m_sPanel1->setObjectName(QStringLiteral("sPanel1"));
    m_sPanel1->setGeometry(kPanelRect);
    m_sPanel1->setCaption(QStringLiteral(" "));

    m_sButton1 = new TsButton(m_sPanel1);
    m_sButton1->setObjectName(QStringLiteral("sButton1"));
    m_sButton1->setGeometry(kPlayButtonRect);
    setPlayCaption(kPlayButtonText);
    connect(m_sButton1, &QPushButton::clicked, this, &TForm1::sButton1Click);

    m_Opis = new QPlainTextEdit(m_sPanel1);
    m_Opis->setObjectName(QStringLiteral("Opis"));
    m_Opis->setGeometry(kOpisRect);
    m_Opis->setPlainText(QStringLiteral("Opis"));
    // Tab leaves the memo, as in any form: keyboard users are not trapped.
    m_Opis->setTabChangesFocus(true);

    m_sButton3 = new TsButton(m_sPanel1);
    m_sButton3->setObjectName(QStringLiteral("sButton3"));
    m_sButton3->setGeometry(kFullDescriptionButtonRect);
    m_sButton3->setText(kFullDescriptionText);
    connect(m_sButton3, &QPushButton::clicked, this, &TForm1::sButton3Click);

    m_vvv = new QTableView(m_client);
    m_vvv->setObjectName(QStringLiteral("vvv"));
    m_vvv->setGeometry(kGridRect);
    m_vvvModel = new CatalogueModel(*m_catalogue, m_vvv);
    m_namesModel = new CatalogueNamesModel(*m_catalogue, m_sListBox1);
    m_vvv->setModel(m_vvvModel);
    m_vvv->setColumnWidth(0, kGridColumnWidths[0]);
    m_vvv->setColumnWidth(1, kGridColumnWidths[1]);
    m_vvv->horizontalHeader()->setVisible(true);
    // The grid only holds the catalogue: nobody can see it, so neither focus
    // nor assistive technology may go there.
    m_vvv->setFocusPolicy(Qt::NoFocus);
    m_vvv->hide();

    m_WebBrowser_V11 = new TWebBrowser_V1(m_client);
    m_WebBrowser_V11->setObjectName(QStringLiteral("WebBrowser_V11"));
    m_WebBrowser_V11->setGeometry(kNewsRect);
    m_newsLook = new NewsStripLook(m_WebBrowser_V11);
    m_newsLook->followWindow(this, nullptr);

    m_skinManager = new TsSkinManager(this);
    m_skinManager->setObjectName(QStringLiteral("sSkinManager1"));
    m_skinProvider = new TsSkinProvider(this, m_client, m_skinManager);
    m_skinProvider->setObjectName(QStringLiteral("sSkinProvider1"));

    // Tab order: the list, the panel (its buttons and the memo), the grid
    // (never visited), the news strip.
    QWidget::setTabOrder(m_sListBox1, m_sButton1);
    QWidget::setTabOrder(m_sButton1, m_Opis);
    QWidget::setTabOrder(m_Opis, m_sButton3);
    QWidget::setTabOrder(m_sButton3, m_vvv);
    QWidget::setTabOrder(m_vvv, m_WebBrowser_V11);
}

void TForm1::FormCreate()
{
    runGuarded(this, [this] {
        // Before the window shows: the strip's first page makes the window's
        // native window, which a page asked for later would make anew.
        m_WebBrowser_V11->Navigate(m_sites.news + QStringLiteral("/novem.html"));

        std::unique_ptr<CatalogueRead> read;
        {
            // The grid shows whatever the catalogue holds afterwards: the
            // lines, or nothing when the file could not be read.
            const auto gridFollows = qScopeGuard([this] {
                m_vvvModel->reload();
                m_namesModel->reload();
            });
            read = m_catalogueRead.valid()
                       ? m_catalogueRead.get()
                       : readCatalogue(QFileInfo(QStringLiteral("db.txt")).absoluteFilePath());
            *m_catalogue = std::move(read->catalogue);
            if (!read->loaded)
                throw Error(read->loaded.error());
        }

        const int n = m_catalogue->CatalogueCount();
        // The list shows the names where the catalogue holds them, as the
        // grid does: a copy of each would cost a 100,000-line catalogue as
        // long again as reading it.
        m_sListBox1->setModel(m_namesModel);

        m_skinManager->SkinDirectory = QDir::currentPath();
        m_skinManager->setActive(true);
        m_newsLook->followWindow(this, m_skinManager->skin());

        m_sLabelFX1->setText(QStringLiteral("Dostepne filmy (%1):").arg(n));
        m_sListBox1->setAccessibleName(m_sLabelFX1->text());
        m_sLabelFX1->resize(qMax(kLabelRect.width(), m_sLabelFX1->sizeHint().width()), kLabelRect.height());
    });
}

std::optional<QString> TForm1::currentName() const
{
    const int row = m_sListBox1->currentRow();
    if (!m_sListBox1->isRowSelected(row))
        return std::nullopt;
    return m_sListBox1->itemText(row);
}

void TForm1::setCaption(const QString& caption)
{
    setWindowTitle(escapedWindowTitle(elidedText(caption)));
}

void TForm1::setPlayCaption(const QString& caption)
{
    // Captions break lines with CR LF; a Qt button breaks at LF alone.
    QString shown = caption;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_sButton1->setCaption(shown);
}

DownloadOptions TForm1::downloadOptions() const
{
    DownloadOptions options;
    // The download asks isCancelled right after each wait, and ends there.
    options.onWait = [wait = m_wait] { wait->processNonInput(); };
    options.isCancelled = [wait = m_wait] { return wait->cancelRequested(); };
    return options;
}

void TForm1::runAction(const std::function<void()>& action)
{
    // The action ends after its error report: input held meanwhile must not
    // reach the window while the report is up.
    m_wait->beginAction();
    const auto ended = qScopeGuard([this] { m_wait->endAction(); });
    runGuarded(this, action);
}

void TForm1::setPlayerWindow(TForm2* player)
{
    m_player = player;
    if (!player)
        return;
    connect(player, &TForm2::nextFilmRequested, this, [this] { playNeighbour(1); });
    connect(player, &TForm2::previousFilmRequested, this, [this] { playNeighbour(-1); });
}

void TForm1::selectRow(int row, const QString& name, const QString& videoId)
{
    SelectedVideoId = videoId;
    m_selectedName = name;
    m_selectedRow = row;
    setCaption(QStringLiteral("Kadrix! -") + name);
    setPlayCaption(kLoadingText);
    // From here on the window names this film: another film's text or
    // page must not stay beside its name when the lookup fails.
    FilmPageAddress.clear();
    setMemoText(m_Opis, QString());
    m_wait->processNonInput();
}

void TForm1::describe(const QString& name, bool tellNotFound)
{
    DescriptionResult result;
    {
        BusyCursor busy;
        result = LookUpDescription(m_sites.films, name, downloadOptions());
    }
    if (!result.found) {
        if (tellNotFound)
            showNotFoundMessage(this);
        return;
    }
    FilmPageAddress = result.filmPageAddress;
    QString text = result.description;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setMemoText(m_Opis, text);
}

void TForm1::sListBox1DblClick()
{
    runAction([this] {
        // Read once: whatever happens to the list meanwhile, every step of
        // the action is about this film.
        const std::optional<QString> current = currentName();
        if (!current)
            throw Error(QStringLiteral("List index out of bounds (%1)").arg(-1));
        const QString name = *current;
        selectRow(m_sListBox1->currentRow(), name, m_catalogue->CatalogueValue(name));

        // Whatever happens to the description, the film is selected and can
        // be played, so the button names it in the end.
        const auto nameThePlayButton =
            qScopeGuard([&] { setPlayCaption(QStringLiteral("Odtworz\r\n") + elidedText(name)); });
        describe(name, true);
    });
}

std::optional<int> TForm1::playableRow(int row, int step) const
{
    const int count = m_catalogue->CatalogueCount();
    for (int r = row + step; r >= 0 && r < count; r += step) {
        if (!m_catalogue->CatalogueName(r + 1).trimmed().isEmpty() &&
            !m_catalogue->rowValue(r + 1).trimmed().isEmpty())
            return r;
    }
    return std::nullopt;
}

void TForm1::playSelected()
{
    QString player;
    {
        BusyCursor busy;
        player = ResolvePlayerAddress(m_sites.links, m_sites.player, SelectedVideoId, downloadOptions());
    }
    if (!m_player)
        return;
    m_playingRow = m_selectedRow;
    m_player->setFilm(SelectedVideoId, elidedText(m_selectedName));
    tellNeighbours();
    m_player->www()->Navigate(player);
    m_player->show();
    m_player->raise();
    m_player->activateWindow();
}

void TForm1::tellNeighbours()
{
    const auto nameOf = [this](std::optional<int> row) {
        return row ? elidedText(m_catalogue->CatalogueName(*row + 1)) : QString();
    };
    m_player->setNeighbours(nameOf(playableRow(m_playingRow, 1)), nameOf(playableRow(m_playingRow, -1)));
}

void TForm1::sButton1Click()
{
    runAction([this] { playSelected(); });
}

void TForm1::playNeighbour(int step)
{
    // The desktop's Next is no input the wait holds: one that comes while
    // an action waits is dropped rather than run inside it.
    if (!m_player || m_wait->acting())
        return;
    runAction([this, step] {
        const std::optional<int> row = playableRow(m_playingRow, step);
        if (!row) {
            m_player->note()->showNote(step > 0 ? lastFilmNote() : firstFilmNote());
            return;
        }
        const QString name = m_catalogue->CatalogueName(*row + 1);
        m_player->note()->showNote(step > 0 ? nextFilmNote(elidedText(name))
                                            : previousFilmNote(elidedText(name)));
        m_sListBox1->setCurrentRow(*row);
        selectRow(*row, name, m_catalogue->rowValue(*row + 1));
        const auto nameThePlayButton =
            qScopeGuard([&] { setPlayCaption(QStringLiteral("Odtworz\r\n") + elidedText(name)); });
        // The list's place moves on even when the film fails to play, so that
        // the next Next goes past it; the film before plays on meanwhile.
        m_playingRow = *row;
        tellNeighbours();
        // The viewer asked for the film: it plays first, and its description
        // follows without a message over it when there is none.
        playSelected();
        describe(name, false);
    });
}

void TForm1::sButton3Click()
{
    // Before any description the address is empty, which is no URL: Qt
    // refuses it, so nothing reaches the system's launcher.
    runAction([] { QDesktopServices::openUrl(QUrl(FilmPageAddress, QUrl::TolerantMode)); });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // A double-click anywhere in the list counts, not only on a row; the
    // press before it has already selected the row under the pointer.
    if (watched == m_sListBox1->viewport() && event->type() == QEvent::MouseButtonDblClick)
        sListBox1DblClick();
    return QWidget::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Closing the main window ends Kadrix at once: a running download is
    // cancelled, and the player closes even while it is open.
    QWidget::closeEvent(event);
    if (!event->isAccepted())
        return;
    m_wait->closing();
    if (m_player)
        m_player->close();
}

} // namespace kadrix
