/*
 * The main window of the export program: the constructor builds menus, toolbar, the splash and
 * main pages and the status bar, then FormCreate loads the settings. The real start-up waits for
 * the first activation, where FormActivate sets up the session, lets ProjectChoice pick a project,
 * opens it through DoOpen and openProject, and reloads the run log. openProject builds the working
 * tables aside with prepare, clears the old ones, then installs; any failure ends in
 * showNoProject, which returns to the splash page. Long work locks the commands between
 * beginLongWork and endLongWork, and closing is refused while m_busy or m_cancelWork says work is
 * running. Every service pointer and m_tables, m_phases and m_about may be null and are then
 * skipped.
 */
#include "widgets/mainwindow/outbridgemainfrm.h"

#include "widgets/mainwindow/appresources.h"
#include "widgets/dialogs/aboutfrm.h"
#include "widgets/controls/gradienttoolbar.h"
#include "base/helpdocuments.h"
#include "widgets/controls/inboxlistview.h"
#include "base/productinfo.h"
#include "base/settings/apprec.h"
#include "base/settings/inifile.h"
#include "base/codepage.h"
#include "base/toolbox/diagnosticlog.h"
#include "base/toolbox/filedeletion.h"
#include "base/toolbox/jobthread.h"
#include "base/toolbox/statusthrottle.h"
#include "base/failure.h"
#include "base/nolink.h"
#include "base/writefully.h"
#include "widgets/controls/splashpanel.h"
#include "widgets/controls/desktopopen.h"
#include "takeoff/takeoffenv.h"

#include <QApplication>
#include <algorithm>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSaveFile>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Title of every message box, and the caption before any project is shown.
const QString captionBase = QStringLiteral("Outbridge");
// Prefix of the captions built in FormRepaint and DoNOP.
const QString captionTm = QStringLiteral("Outbridge(tm) - ");

// The drive part of a project folder for the caption: "C:" for a local Windows path, the
// server and share for a network path, "/" for an absolute path without a drive.
QString driveOf(const QString &path)
{
    // Matching runs on a copy with forward slashes so both separator kinds are recognised, but the
    // result is a slice of the original, so the caption keeps the user's separators. Example:
    // "\\srv\share\job" becomes "//srv/share/job"; serverEnd is 5 and shareEnd is 11, so
    // "\\srv\share" is returned. "C:\Jobs" gives "C:".
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.size() >= 2 && p.at(1) == QLatin1Char(':') && p.at(0).isLetter())
        return path.left(2);
    if (p.startsWith(QStringLiteral("//"))) {
        const qsizetype serverEnd = p.indexOf(QLatin1Char('/'), 2);
        // A server name with no share after it is returned whole.
        if (serverEnd < 0)
            return path;
        const qsizetype shareEnd = p.indexOf(QLatin1Char('/'), serverEnd + 1);
        return shareEnd < 0 ? path : path.left(shareEnd);
    }
    if (p.startsWith(QLatin1Char('/')))
        return QStringLiteral("/");
    // A relative path gives an empty drive, and the caption then shows "[] ".
    return QString();
}

// A status panel: a text longer than the panel ends in "..." and shows whole in a tooltip,
// so that a narrow window (or a large scaling) never cuts a word without a sign.
class StatusPanel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    // QFrame::paintEvent draws only the frame, which skips QLabel's own text drawing; the elided
    // text is drawn here instead. The tooltip is empty when the text fits, and it is set only when
    // it changes, so a repaint does not touch it again.
    void paintEvent(QPaintEvent *event) override
    {
        QFrame::paintEvent(event);
        QPainter painter(this);
        const QRect room = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
        style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
        const QString tip = shown == text() ? QString() : text();
        if (toolTip() != tip)
            setToolTip(tip);
    }
};

// Returned as a QLabel so callers use it like any label. Plain text format makes a status text
// with markup characters show literally.
QLabel *makePanel(QWidget *parent, const QString &name)
{
    auto *label = new StatusPanel(parent);
    label->setObjectName(name);
    label->setContentsMargins(4, 0, 4, 0);
    label->setTextFormat(Qt::PlainText);
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    return label;
}

} // namespace

// Order matters: every widget must exist before FormCreate, because it calls SetButtons and sizes
// the status panels. InitAppResources runs before the icon is loaded so that the ":/app/" resource
// can be found.
TOutbridgeMainFrm::TOutbridgeMainFrm(TAppRec &appRec, TTakeoffRec &takeoffEnv, const AppFolders &folders,
                                     TMainFrmServices services, QWidget *parent)
    : QMainWindow(parent)
    , m_app(appRec)
    , m_takeoffEnv(takeoffEnv)
    , m_services(services)
    , m_throttle(std::make_unique<StatusThrottle>())
{
    InitAppResources();
    setObjectName(QStringLiteral("OutbridgeMainFrm"));
    setWindowTitle(captionBase);
    setWindowIcon(QIcon(QStringLiteral(":/app/outbridge-icon.png")));
    resize(900, 600);

    createMenus();
    createToolBar();
    createPages();
    createStatusBar();

    FormCreate(folders);
}

// FormDestroy sets m_destroyed, so a second call does nothing and FormActivate returns early from
// then on.
TOutbridgeMainFrm::~TOutbridgeMainFrm()
{
    FormDestroy();
}

void TOutbridgeMainFrm::createMenus()
{
    QMenuBar *menuBar = this->menuBar();
    menuBar->setObjectName(QStringLiteral("MenuMain"));

    mnuFile = menuBar->addMenu(tr("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFileOpen = mnuFile->addAction(tr("&Open Project"));
    mnuFileOpen->setObjectName(QStringLiteral("mnuFileOpen"));
    mnuFileOpen->setShortcut(QKeySequence::Open);
    mnuFile->addSeparator()->setObjectName(QStringLiteral("N1"));
    // The recent-project slots start hidden, one per mnuFileMRU entry, and mnuFileClick fills them
    // each time the menu opens. Each lambda captures its own action, so the handler knows which
    // slot was clicked.
    for (int i = 0; i < int(mnuFileMRU.size()); ++i) {
        QAction *item = mnuFile->addAction(QString::number(i + 1));
        item->setObjectName(QStringLiteral("mnuFileMRU%1").arg(i + 1));
        item->setVisible(false);
        connect(item, &QAction::triggered, this, [this, item] { mnuFileMRUClick(item); });
        mnuFileMRU[std::size_t(i)] = item;
    }
    mnuFile->addSeparator()->setObjectName(QStringLiteral("N2"));
    mnuFileExport = mnuFile->addAction(tr("&Export Phase"));
    mnuFileExport->setObjectName(QStringLiteral("mnuFileExport"));
    mnuFileExport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    mnuFileExport->setStatusTip(tr("Export the selected phase to the MicroManager inbox"));
    mnuFileExport->setEnabled(false);
    connect(mnuFileExport, &QAction::triggered, this, [this] {
        // The same as the toolbar's button, and only when it could be pressed.
        if (tbExport->isEnabled())
            tbExportClick();
    });
    mnuFile->addSeparator()->setObjectName(QStringLiteral("N4"));
    mnuFileExit = mnuFile->addAction(tr("E&xit"));
    mnuFileExit->setObjectName(QStringLiteral("mnuFileExit"));
    mnuFileExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Refreshing on aboutToShow keeps the recent-project entries current without any other code
    // having to update them.
    connect(mnuFile, &QMenu::aboutToShow, this, &TOutbridgeMainFrm::mnuFileClick);
    connect(mnuFileOpen, &QAction::triggered, this, &TOutbridgeMainFrm::mnuFileOpenClick);
    connect(mnuFileExit, &QAction::triggered, this, &QWidget::close);

    QMenu *mnuEdit = menuBar->addMenu(tr("&Edit"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    mnuEditPref = mnuEdit->addAction(tr("&Preferences"));
    mnuEditPref->setObjectName(QStringLiteral("mnuEditPref"));
    connect(mnuEditPref, &QAction::triggered, this, &TOutbridgeMainFrm::mnuEditPrefClick);

    mnuHelp = menuBar->addMenu(tr("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelp1 = mnuHelp->addAction(tr("UserGuide"));
    mnuHelp1->setObjectName(QStringLiteral("mnuHelp1"));
    // The data is the help document's base name; mnuHelpClick and mnuHelp1Click append ".pdf", so
    // this item looks for "mv_UserGuide.pdf".
    mnuHelp1->setData(QStringLiteral("mv_UserGuide"));
    mnuHelp1->setStatusTip(QStringLiteral("mv_UserGuide"));
    mnuHelp1->setShortcut(QKeySequence(Qt::Key_F1));
    mnuHelp2 = mnuHelp->addAction(tr("xml Reference"));
    mnuHelp2->setObjectName(QStringLiteral("mnuHelp2"));
    mnuHelp2->setData(QStringLiteral("mv_xmlRef"));
    mnuHelp2->setStatusTip(QStringLiteral("mv_xmlRef"));
    mnuHelp->addSeparator()->setObjectName(QStringLiteral("N3"));
    mnuHelpAbout = mnuHelp->addAction(tr("About"));
    mnuHelpAbout->setObjectName(QStringLiteral("mnuHelpAbout"));
    connect(mnuHelp, &QMenu::aboutToShow, this, &TOutbridgeMainFrm::mnuHelpClick);
    // Both help items share one handler and are told apart by the action passed in.
    connect(mnuHelp1, &QAction::triggered, this, [this] { mnuHelp1Click(mnuHelp1); });
    connect(mnuHelp2, &QAction::triggered, this, [this] { mnuHelp1Click(mnuHelp2); });
    // With no about dialog set, About does nothing.
    connect(mnuHelpAbout, &QAction::triggered, this, [this] {
        if (m_about)
            m_about->exec();
    });
}

void TOutbridgeMainFrm::createToolBar()
{
    ToolBar = new TGradientToolBar(tr("Toolbar"), this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar->setFixedHeight(29);
    ToolBar->setContentsMargins(2, 0, 2, 0);

    const auto makeButton = [this](const QString &name, const QString &caption) {
        auto *button = new QToolButton(ToolBar);
        button->setObjectName(name);
        button->setText(caption);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setMinimumSize(49, 21);
        // Every toolbar button starts disabled; SetButtons enables them once a project is shown.
        button->setEnabled(false);
        return button;
    };
    tbExport = makeButton(QStringLiteral("tbExport"), tr("Export"));
    tbExport->setToolTip(tr("Export the selected phase to the MicroManager inbox (Ctrl+E)"));
    tbCompare = makeButton(QStringLiteral("tbCompare"), tr("Compare"));
    tbCompare->setToolTip(tr("Compare with the last export: what exporting the selected phase would change"));
    tbClearLog = makeButton(QStringLiteral("tbClearLog"), tr("ClearLog"));
    tbClearLog->setToolTip(tr("Empty the run log and forget the exported phases"));
    auto *tbSpacer1 = new QWidget(ToolBar);
    tbSpacer1->setObjectName(QStringLiteral("tbSpacer1"));
    tbSpacer1->setFixedWidth(8);

    ToolBar->addWidget(tbExport);
    ToolBar->addWidget(tbCompare);
    ToolBar->addWidget(tbSpacer1);
    ToolBar->addWidget(tbClearLog);
    addToolBar(Qt::TopToolBarArea, ToolBar);

    connect(tbExport, &QToolButton::clicked, this, &TOutbridgeMainFrm::tbExportClick);
    connect(tbCompare, &QToolButton::clicked, this, &TOutbridgeMainFrm::tbCompareClick);
    connect(tbClearLog, &QToolButton::clicked, this, &TOutbridgeMainFrm::tbClearLogClick);
}

// NotebookMain has two pages, splash and main; FormRepaint, DoNOP and showNoProject switch between
// them with setCurrentWidget.
void TOutbridgeMainFrm::createPages()
{
    NotebookMain = new QStackedWidget(this);
    NotebookMain->setObjectName(QStringLiteral("NotebookMain"));
    setCentralWidget(NotebookMain);

    // "Splash" page: the splash panel, white, filling the page.
    pageSplash = new QWidget(NotebookMain);
    pageSplash->setObjectName(QStringLiteral("Splash"));
    auto *splashLayout = new QVBoxLayout(pageSplash);
    splashLayout->setContentsMargins(0, 0, 0, 0);
    SplashPanel1 = new TSplashPanel(pageSplash);
    SplashPanel1->setObjectName(QStringLiteral("SplashPanel1"));
    splashLayout->addWidget(SplashPanel1);
    // imgSplash is never shown: it only holds the logo pixmap that fillSplash hands to the splash
    // panel.
    imgSplash = new QLabel(pageSplash);
    imgSplash->setObjectName(QStringLiteral("imgSplash"));
    imgSplash->setFixedSize(105, 105);
    imgSplash->setPixmap(QIcon(QStringLiteral(":/app/outbridge-logo.png")).pixmap(QSize(105, 105)));
    imgSplash->hide();
    NotebookMain->addWidget(pageSplash);

    // "Main" page: phase header over the tabs.
    pageMain = new QWidget(NotebookMain);
    pageMain->setObjectName(QStringLiteral("Main"));
    auto *mainLayout = new QVBoxLayout(pageMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);

    pnlHeader = new QFrame(pageMain);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setFixedHeight(36);
    pnlHeader->setAutoFillBackground(true);
    QPalette headerPalette = pnlHeader->palette();
    headerPalette.setColor(QPalette::Window, QColor(128, 128, 128));
    headerPalette.setColor(QPalette::WindowText, Qt::white);
    pnlHeader->setPalette(headerPalette);
    QFont headerFont = pnlHeader->font();
    headerFont.setPointSize(12);
    pnlHeader->setFont(headerFont);
    auto *headerLayout = new QHBoxLayout(pnlHeader);
    headerLayout->setContentsMargins(4, 4, 8, 4);
    ComboBoxPhases = new QComboBox(pnlHeader);
    ComboBoxPhases->setObjectName(QStringLiteral("ComboBoxPhases"));
    // 600 wide where there is room; narrower windows (large fonts, scaled displays) shrink it
    // rather than push the window off the screen.
    ComboBoxPhases->setMinimumWidth(240);
    ComboBoxPhases->setMaximumWidth(600);
    ComboBoxPhases->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ComboBoxPhases->setMinimumHeight(20);
    pnlHeaderCaption = new QLabel(tr("Records="), pnlHeader);
    pnlHeaderCaption->setObjectName(QStringLiteral("pnlHeaderCaption"));
    pnlHeaderCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Stretch 100 against 1 gives the combo box nearly all the spare width, up to its 600 maximum,
    // and leaves the record count at the right edge.
    headerLayout->addWidget(ComboBoxPhases, 100);
    headerLayout->addStretch(1);
    headerLayout->addWidget(pnlHeaderCaption);
    mainLayout->addWidget(pnlHeader);
    // activated fires only on a choice by the user, not on setCurrentIndex, so openProject calls
    // ComboBoxPhasesChange itself after it sets the index.
    connect(ComboBoxPhases, &QComboBox::activated, this, &TOutbridgeMainFrm::ComboBoxPhasesChange);

    PageControl1 = new QTabWidget(pageMain);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setDocumentMode(false);
    const auto addTab = [this](const QString &name, const QString &caption) {
        auto *page = new QWidget(PageControl1);
        page->setObjectName(name);
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        PageControl1->addTab(page, caption);
        return page;
    };
    // Items must stay the first tab: openProject shows index 0 on every open.
    tsItems = addTab(QStringLiteral("tsItems"), tr("Items"));
    tsMaterials = addTab(QStringLiteral("tsMaterials"), tr("Materials"));
    tsLabor = addTab(QStringLiteral("tsLabor"), tr("Labor"));

    QWidget *tsLog = addTab(QStringLiteral("tsLog"), tr("Log"));
    MemoLog = new QPlainTextEdit(tsLog);
    MemoLog->setObjectName(QStringLiteral("MemoLog"));
    MemoLog->setReadOnly(true);
    MemoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette memoPalette = MemoLog->palette();
    // The log uses the tooltip colours, which sets it apart from the editable grids.
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::ToolTipBase));
    memoPalette.setColor(QPalette::Text, memoPalette.color(QPalette::ToolTipText));
    MemoLog->setPalette(memoPalette);
    tsLog->layout()->addWidget(MemoLog);

    QWidget *tsXmlFiles = addTab(QStringLiteral("tsXmlFiles"), tr("Xml files"));
    pnlFileHeader = new QLabel(tsXmlFiles);
    pnlFileHeader->setObjectName(QStringLiteral("pnlFileHeader"));
    pnlFileHeader->setFixedHeight(24);
    pnlFileHeader->setContentsMargins(6, 0, 6, 0);
    pnlFileHeader->setFrameShape(QFrame::StyledPanel);
    pnlFileHeader->setTextFormat(Qt::PlainText);
    pnlFileHeader->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Shell_ListView = new TInboxListView(tsXmlFiles);
    Shell_ListView->setObjectName(QStringLiteral("Shell_ListView"));
    tsXmlFiles->layout()->addWidget(pnlFileHeader);
    tsXmlFiles->layout()->addWidget(Shell_ListView);

    mainLayout->addWidget(PageControl1);
    NotebookMain->addWidget(pageMain);
    NotebookMain->setCurrentWidget(pageSplash);
}

void TOutbridgeMainFrm::createStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(true);

    // m_panels[0] to m_panels[3] are the panels that ShowStatus and statusText address by index;
    // panel 1 sits inside a box next to pbStatus.
    m_panels[0] = makePanel(bar, QStringLiteral("StatusPanel0"));
    // A long progress text must not push the other panels out of the bar.
    m_panels[0]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    // Panel 1 holds the progress bar, with room for a caption beside it.
    auto *panel1 = new QWidget(bar);
    panel1->setObjectName(QStringLiteral("StatusPanel1Box"));
    auto *panel1Layout = new QHBoxLayout(panel1);
    panel1Layout->setContentsMargins(2, 0, 2, 0);
    panel1Layout->setSpacing(4);
    pbStatus = new QProgressBar(panel1);
    pbStatus->setObjectName(QStringLiteral("pbStatus"));
    pbStatus->setFixedSize(48, 16);
    pbStatus->setTextVisible(false);
    pbStatus->setRange(0, 100);
    pbStatus->setValue(0);
    m_panels[1] = makePanel(panel1, QStringLiteral("StatusPanel1"));
    m_panels[1]->setFrameStyle(QFrame::NoFrame);
    panel1->setAttribute(Qt::WA_StyledBackground);
    panel1Layout->addWidget(pbStatus, 0, Qt::AlignVCenter);
    panel1Layout->addWidget(m_panels[1], 1);

    m_panels[2] = makePanel(bar, QStringLiteral("StatusPanel2"));
    m_panels[2]->setText(QStringLiteral("LOG"));
    m_panels[3] = makePanel(bar, QStringLiteral("StatusPanel3"));
    m_panels[3]->setText(tr("date"));
    m_panels[3]->setFixedWidth(200);

    // The Cancel button shares panel 1's box with the progress bar; it stays hidden until
    // beginLongWork shows it for work that can be cancelled.
    btnCancelWork = new QPushButton(tr("&Cancel"), panel1);
    btnCancelWork->setObjectName(QStringLiteral("btnCancelWork"));
    btnCancelWork->setToolTip(tr("Stop the work and keep what was there before"));
    btnCancelWork->setFixedHeight(20);
    btnCancelWork->hide();
    panel1Layout->addWidget(btnCancelWork, 0, Qt::AlignVCenter);
    // Disabling the button while leaving it visible is the cancelling state that showWorkProgress
    // tests, so later progress texts do not overwrite "Cancelling...". A click with no
    // m_cancelWork set does nothing.
    connect(btnCancelWork, &QPushButton::clicked, this, [this] {
        if (m_cancelWork) {
            btnCancelWork->setEnabled(false);
            ShowStatus(0, tr("Cancelling..."));
            m_cancelWork();
        }
    });

    // Stretch factors 10 and 5 divide the spare width between panels 0 and 3 once the side panels
    // get fixed widths in FormCreate.
    bar->addWidget(m_panels[0], 10);
    bar->addWidget(panel1);
    bar->addWidget(m_panels[2]);
    bar->addWidget(m_panels[3], 5);
}

// The splash text comes from the product information by field name. relayout runs after all four
// setters so the panel is laid out once with the final contents.
void TOutbridgeMainFrm::fillSplash(const ProductInfo &info)
{
    SplashPanel1->setMyLogo(imgSplash->pixmap());
    SplashPanel1->setMyTitle(info.field(QStringLiteral("FileDescription")));
    SplashPanel1->setMyCopyright(info.field(QStringLiteral("LegalCopyright")));
    SplashPanel1->setMyVersion(info.field(QStringLiteral("FileVersion")));
    SplashPanel1->relayout();
}

void TOutbridgeMainFrm::FormCreate(const AppFolders &folders)
{
    // Qt lays the window out in device-independent pixels, so the design sizes hold on every
    // display without rescaling here.
    SetButtons(false);
    NotebookMain->setCurrentWidget(pageSplash);
    m_firstActivation = true;

    // With no session service the function stays empty, and InitAppRec gets no way to find the
    // data path.
    FindDataPathFn findDataPath;
    if (SessionControl *session = m_services.session)
        findDataPath = [session](TTakeoffRec &takeoffEnv) { session->FindDataPath(takeoffEnv); };
    InitAppRec(m_app, m_takeoffEnv, folders, findDataPath);

    // Panel 0 takes what panels 1 to 3 leave, about half the bar.
    const int barWidth = statusBar()->isVisible() && statusBar()->width() > 0 ? statusBar()->width()
                                                                              : width();
    // The bar has not been shown yet during construction, so the window width stands in for it.
    // Example: a 900-pixel window gives sideWidth 135 for the panel 1 box and for panel 2; panel 3
    // is fixed at 200, which leaves about 430 for panel 0.
    const int sideWidth = int(barWidth * 0.15);
    // Found by the object name given in createStatusBar, so the two names must match.
    statusBar()->findChild<QWidget *>(QStringLiteral("StatusPanel1Box"))->setFixedWidth(sideWidth);
    m_panels[2]->setFixedWidth(sideWidth);

    // ShowStatus also lets the window paint and writes the date to the diagnostic log.
    ShowStatus(3, QLocale::system().toString(QDate::currentDate(), QStringLiteral("dddd, MMMM d, yyyy")));
    DebugLog(QStringLiteral("Main formCreate done."));
}

// The base class handles the event first, so the window is already active when FormActivate runs.
// Every activation calls FormActivate: the start-up runs once, while the inbox and help refresh
// run every time.
bool TOutbridgeMainFrm::event(QEvent *event)
{
    const bool result = QMainWindow::event(event);
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return result;
}

// m_placed is set only when saved geometry was really restored; otherwise the first showEvent fits
// the window to the screen.
void TOutbridgeMainFrm::restorePlace(const QByteArray &geometry)
{
    if (!geometry.isEmpty() && restoreGeometry(geometry))
        m_placed = true;
}

// The window shrinks to the free area minus the frame but not below minimumSizeHint (itself capped
// to the free area), and is then centred. Example: a 1280x720 free area, a 900x600 window and the
// 16x40 frame guess keep the size, and the window moves to x = 182 and y = 40 from the area's
// top-left corner.
void TOutbridgeMainFrm::fitToScreen()
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    // The frame is not known before the window is shown: leave room for a usual one.
    const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize(16, 40);
    QSize size = this->size().boundedTo(free.size() - frame);
    size = size.expandedTo(minimumSizeHint().boundedTo(free.size() - frame));
    resize(size);
    move(free.left() + (free.width() - size.width() - frame.width()) / 2,
         free.top() + (free.height() - size.height() - frame.height()) / 2);
}

void TOutbridgeMainFrm::showEvent(QShowEvent *event)
{
    if (!m_placed) {
        m_placed = true;
        fitToScreen();
    }
    QMainWindow::showEvent(event);
    // Some window systems never activate a window that starts behind others: the start-up
    // must not wait for that.
    if (m_firstActivation)
        QMetaObject::invokeMethod(this, &TOutbridgeMainFrm::FormActivate, Qt::QueuedConnection);
}

// m_firstActivation is cleared before anything else because message boxes and processEvents during
// start-up activate the window again; without this, the start-up would run inside itself. The
// order matters: the session is set up before a project is chosen, DoOpen reads the choice that
// SelectUserAndProject left, and unfinished write-backs are offered only after the project is
// open.
void TOutbridgeMainFrm::FormActivate()
{
    if (m_destroyed)
        return;
    if (m_firstActivation) {
        m_firstActivation = false;
        const ProductInfo info = ProductInfo::current();
        DebugLog(QStringLiteral(">>---Activating  ") + info.GetProductInfo());
        DebugLog(QStringLiteral("myTemp             = ") + m_app.MyTemp);
        // Captions are padded to 19 characters so each "= " lines up with the myTemp line above.
        for (const auto &[caption, text] : ProgramFileLocations(m_app))
            DebugLog(caption.leftJustified(19) + QStringLiteral("= ") + text);

        // Whatever escapes the session setup is shown, and the start goes on: the user may
        // still pick a project whose tables the session can reach.
        try {
            if (m_services.session) {
                m_services.session->SetNetFileDir();
                m_services.session->SetPrivateDir(m_app.PrivPath);
            }
        } catch (const Failure &failure) {
            reportFailure(tr("Setting up the database session"), failure.message());
        } catch (const std::exception &error) {
            reportFailure(tr("Setting up the database session"), QString::fromLocal8Bit(error.what()));
        } catch (...) {
            reportFailure(tr("Setting up the database session"), tr("an error of unknown kind"));
        }

        if (m_about)
            m_about->FormActivate();

        fillSplash(info);

        if (m_services.projects)
            m_services.projects->SelectUserAndProject();
        DoOpen();
        if (m_app.SaveLog && QFileInfo::exists(runLogFileName()))
            loadRunLog();
        if (m_services.commands)
            m_services.commands->CheckUnfinishedWriteBacks();
        m_started = true;
    }
    // Runs on every activation, so files that arrived in the inbox while the window was in the
    // background appear when the user returns.
    refreshInbox();
    // F1 works as the Help menu shows it: grey when the guide is not there.
    mnuHelpClick();
}

// Only the minimised flag is removed from the window state; maximised or full-screen is kept.
void TOutbridgeMainFrm::BringToFront()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

// An empty Inbox is not created, and the list is given the empty folder name.
void TOutbridgeMainFrm::refreshInbox()
{
    const QString inbox = m_app.Inbox;
    if (!inbox.isEmpty() && !QFileInfo(inbox).isDir())
        QDir().mkpath(inbox);   // a folder that cannot be made shows as an empty list
    Shell_ListView->setFolder(inbox);
    pnlFileHeader->setText(QDir::toNativeSeparators(inbox));
}

// A panel index outside 0 to 3 shows nothing, but the text is still logged and the window still
// repaints; ShowStatus(5, "x") only writes to the diagnostic log.
void TOutbridgeMainFrm::ShowStatus(int panel, const QString &text)
{
    if (panel >= 0 && panel <= StatusPanelCount - 1)
        m_panels[std::size_t(panel)]->setText(text);
    // Paint, but take no clicks: a button pressed in the middle of a build would start a
    // second operation on half-built tables.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    DebugLog(QStringLiteral("Status panel: ") + text);
}

// A row of zero or less starts a new count, so the throttle is reset; allowRow then decides which
// rows reach the status bar.
void TOutbridgeMainFrm::ShowRowStatus(int panel, const QString &text, qint64 row, qint64 rowCount)
{
    if (row <= 0)
        m_throttle->reset();
    if (m_throttle->allowRow(row, rowCount))
        ShowStatus(panel, text);
}

// Out-of-range panels give an empty string rather than failing.
QString TOutbridgeMainFrm::statusText(int panel) const
{
    if (panel < 0 || panel >= StatusPanelCount)
        return QString();
    return m_panels[std::size_t(panel)]->text();
}

// Each control's enabled state is recorded before it is disabled, so endLongWork restores it
// exactly; Export, grey because no project is open, stays grey afterwards. Without a cancel
// function, m_cancelWork becomes a no-op lambda, so it is non-empty for the whole work and
// closeEvent refuses to close.
void TOutbridgeMainFrm::beginLongWork(std::function<void()> cancel)
{
    // Work that cannot be stopped safely offers no Cancel; closing the window waits for it too.
    const bool cancellable = bool(cancel);
    m_cancelWork = cancel ? std::move(cancel) : [] {};
    // Nothing that opens, changes or exports a project runs beside the work.
    m_lockedActions.clear();
    for (QAction *action : {mnuFileOpen, mnuFileExport, mnuEditPref, mnuFileMRU[0], mnuFileMRU[1], mnuFileMRU[2], mnuFileMRU[3],
                            mnuFileMRU[4]}) {
        m_lockedActions.append({action, action->isEnabled()});
        action->setEnabled(false);
    }
    m_lockedWidgets.clear();
    for (QWidget *widget : {static_cast<QWidget *>(tbExport), static_cast<QWidget *>(tbCompare),
                            static_cast<QWidget *>(tbClearLog),
                            static_cast<QWidget *>(ComboBoxPhases)}) {
        m_lockedWidgets.append({widget, widget->isEnabled()});
        widget->setEnabled(false);
    }
    // The bar starts empty rather than busy; panel 1's text is hidden to leave room for Cancel
    // next to the bar.
    pbStatus->setRange(0, 1);
    pbStatus->setValue(0);
    m_panels[1]->hide();
    btnCancelWork->setEnabled(cancellable);
    btnCancelWork->setVisible(cancellable);
}

// The work runs on a JobThread while a nested event loop keeps the window painting and the Cancel
// button answering; the loop ends on finished. The connections are made and the controls locked
// before the job starts, so a job that finishes at once still ends the loop. This loop does not
// filter user input, so only the locked controls keep other commands out. tick, when given, runs
// every 50 ms on the window's thread.
void TOutbridgeMainFrm::runBeside(const QString &status, const std::function<void()> &work,
                                  std::function<void()> cancel, const std::function<void()> &tick)
{
    JobThread job(QStringLiteral("WindowWork"), work);
    QEventLoop loop;
    connect(&job, &JobThread::finished, &loop, &QEventLoop::quit);
    QTimer ticker;
    ticker.setInterval(50);
    if (tick)
        connect(&ticker, &QTimer::timeout, this, tick);
    beginLongWork(std::move(cancel));
    showWorkProgress(0, 0, 0, status);
    job.start();
    ticker.start();
    loop.exec();
    ticker.stop();
    endLongWork();
}

// position is clamped into the range: with 0 to 200 and position 250 the bar shows 200. An empty
// status keeps the previous text, and an unchanged one is skipped so the diagnostic log gets no
// duplicate lines. Unlike ShowStatus, this does not process events.
void TOutbridgeMainFrm::showWorkProgress(int minimum, int maximum, int position, const QString &status)
{
    // A range without a total would make the bar a busy animation that tells nothing.
    if (maximum > minimum) {
        pbStatus->setRange(minimum, maximum);
        pbStatus->setValue(std::clamp(position, minimum, maximum));
    } else {
        pbStatus->setRange(0, 1);
        pbStatus->setValue(0);
    }
    // Once Cancel was pressed, "Cancelling..." stays.
    const bool cancelling = !btnCancelWork->isHidden() && !btnCancelWork->isEnabled();
    if (!status.isEmpty() && status != m_panels[0]->text() && !cancelling) {
        m_panels[0]->setText(status);
        DebugLog(QStringLiteral("Status panel: ") + status);
    }
}

// Clearing m_cancelWork first lets closeEvent accept again. The lists are emptied after the
// restore, so a second endLongWork restores nothing.
void TOutbridgeMainFrm::endLongWork()
{
    m_cancelWork = nullptr;
    for (const auto &[action, enabled] : std::as_const(m_lockedActions))
        action->setEnabled(enabled);
    for (const auto &[widget, enabled] : std::as_const(m_lockedWidgets))
        widget->setEnabled(enabled);
    m_lockedActions.clear();
    m_lockedWidgets.clear();
    btnCancelWork->hide();
    m_panels[1]->show();
    pbStatus->setRange(0, 1);
    pbStatus->setValue(0);
}

// The Export menu item and the toolbar button are switched together; the phase combo box is left
// alone.
void TOutbridgeMainFrm::SetButtons(bool enabled)
{
    tbExport->setEnabled(enabled);
    mnuFileExport->setEnabled(enabled);
    tbCompare->setEnabled(enabled);
    tbClearLog->setEnabled(enabled);
}

void TOutbridgeMainFrm::setHeaderCaption(const QString &text)
{
    pnlHeaderCaption->setText(text);
}

// Without a project service, openProject gets a default-built TOpenRec.
void TOutbridgeMainFrm::DoOpen()
{
    openProject(m_services.projects ? m_services.projects->OpenRec() : TOpenRec());
}

// The current project is rebuilt from the takeoff record instead of asking ProjectChoice. When
// neither condition holds, a default TOpenRec goes to openProject; when the folder has gone, Found
// is false and the Missing fields feed the warning.
void TOutbridgeMainFrm::ReopenProject()
{
    const TTakeoffRec &env = m_takeoffEnv;
    TOpenRec choice;
    // A project whose build failed is tried again too: new settings may be what it needs.
    if (env.ProjectOpen || (!env.ProjectPath.isEmpty() && m_tables && m_tables->isAborted())) {
        choice.Found = QFileInfo(env.ProjectPath).isDir();
        choice.ProjPath = env.ProjectPath;
        choice.ShortName = env.ProjectShortName;
        choice.LongName = env.ProjectName;
        choice.PassWord = env.ProjectPassword;
        if (!choice.Found) {
            choice.MissingTitle = env.ProjectName;
            choice.MissingFolder = env.ProjectPath;
        }
    }
    openProject(choice);
}

// m_busy counts opens in progress, including nested ones, and closeEvent refuses to close while it
// is above zero. The scope guard lowers it on every return and on exceptions.
void TOutbridgeMainFrm::openProject(const TOpenRec &choice)
{
    ++m_busy;
    const auto done = qScopeGuard([this] { --m_busy; });

    TTakeoffRec &env = m_takeoffEnv;
    // The project open again (new preferences) keeps the phase the user is on and the phases
    // marked exported in this run, whatever the settings file last stored.
    const bool again = env.ProjectOpen && choice.Found
        && QDir::cleanPath(env.ProjectPath) == QDir::cleanPath(choice.ProjPath);
    // Saved before anything runs, because LoadProjectPhaseMarks below replaces RecentPhases with
    // what the settings file stored.
    const int keptLinkPhs = m_app.Export.LinkPhs;
    const QStringList keptMarks = m_app.Export.RecentPhases;

    // The new tables are built aside first: until they stand, the project shown now stays
    // as it is, and a cancelled build changes nothing.
    if (choice.Found && m_tables && !m_tables->prepare(choice)) {
        FormRepaint();
        ShowStatus(0, QStringLiteral("Opening %1 cancelled").arg(choice.LongName));
        return;
    }

    // The old project's checklist closes before its tables are cleared.
    if (m_phases)
        m_phases->CloseChecklist();
    if (m_tables) {
        m_tables->clear();
        m_tables->setAborted(false);
    }
    PageControl1->setCurrentIndex(0);

    if (!choice.Found) {
        // Whatever was open before is gone with its working tables: nothing of it stays
        // on screen or usable.
        showNoProject();
        // A choice with no missing title ends silently on the splash page, with no warning.
        if (!choice.MissingTitle.isEmpty()) {
            const QString text = MissingProjectText(choice, env.DataPath);
            DebugLog(text);
            QMessageBox::warning(this, captionBase, text);
        }
        return;
    }

    // The record takes the new project before install, so after a failed install ProjectName and
    // ProjectPath still name it: DoNOP puts that name in the "ABORTED" caption, and ReopenProject
    // tries it again through isAborted.
    env.ProjectName = choice.LongName;
    env.ProjectPath = choice.ProjPath;
    env.ProjectShortName = choice.ShortName;
    env.ProjectPassword = choice.PassWord;
    env.ProjectOpen = true;
    try {
        if (m_tables)
            m_tables->install();
    } catch (const std::exception &error) {
        // The tables are half built: nothing of them is shown or exported.
        const QString message = dynamic_cast<const Failure *>(&error)
            ? static_cast<const Failure &>(error).message()
            : QString::fromLocal8Bit(error.what());
        // The diagnostic log gets the message under a heading, and the user gets it alone in a
        // critical box.
        DebugLog(QStringLiteral("Building the working tables failed\r\n") + message);
        if (m_tables)
            m_tables->setAborted(true);
        showNoProject();
        QMessageBox::critical(this, captionBase, message);
        return;
    }
    DebugLog(QStringLiteral("Project Open       = ") + env.ProjectName);
    LoadProjectPhaseMarks(m_app, env.ProjectShortName);
    if (again)
        m_app.Export.RecentPhases = keptMarks;
    FillPhaseNames();
    // The phase is found again by Link_Phs, not by position, because the rebuilt list may order it
    // differently. Example: LinkPhs 42 now at index 3 makes PhaseIndex 3. The count check skips
    // phases that have no combo entry, and when no match is found the selection from
    // FillPhaseNames stays.
    if (again) {
        const QList<TPhaseRec> &phases = m_app.Export.Phases;
        for (int i = 0; i < phases.size(); ++i) {
            if (phases.at(i).Link_Phs == keptLinkPhs && i < ComboBoxPhases->count()) {
                m_app.Export.PhaseIndex = i;
                ComboBoxPhases->setCurrentIndex(i);
                break;
            }
        }
    }
    // Called directly because setCurrentIndex does not emit activated.
    ComboBoxPhasesChange();
    FormRepaint();
}

// ProjectOpen is cleared first so that FillPhaseNames, ComboBoxPhasesChange and FormRepaint all
// see no project; FormRepaint then goes through DoNOP. ProjectPath and ProjectName are kept.
void TOutbridgeMainFrm::showNoProject()
{
    m_takeoffEnv.ProjectOpen = false;
    // With no project the phase list and the grids empty themselves.
    FillPhaseNames();
    ComboBoxPhasesChange();
    SetButtons(false);
    FormRepaint();
    NotebookMain->setCurrentWidget(pageSplash);
}

// With a project on a local drive the caption reads like "Outbridge(tm) - [C:] Warehouse". Panel 2
// shows LOG=ON when either log flag is set.
void TOutbridgeMainFrm::FormRepaint()
{
    const TTakeoffRec &env = m_takeoffEnv;
    if (env.ProjectOpen) {
        setWindowTitle(captionTm + QLatin1Char('[') + driveOf(env.ProjectPath) + QStringLiteral("] ")
                       + env.ProjectName);
        ShowStatus(0, QStringLiteral("Project ") + env.ProjectName + QStringLiteral(" Active"));
        NotebookMain->setCurrentWidget(pageMain);
        SetButtons(true);
    } else {
        DoNOP();
    }
    ShowStatus(2, m_app.INCMILELOG || m_app.INCREFLOG ? QStringLiteral("LOG=ON")
                                                            : QStringLiteral("LOG=OFF"));
}

// After an aborted build, only the caption and panel 0 change: ProjectOpen, the buttons and the
// page are left as they are. Each setOverrideCursor needs its own restore, so the loop removes
// every stacked cursor that the failed work may have left.
void TOutbridgeMainFrm::DoNOP()
{
    TTakeoffRec &env = m_takeoffEnv;
    const bool aborted = m_tables && m_tables->isAborted();
    if (aborted) {
        setWindowTitle(captionTm + env.ProjectName + QStringLiteral(" ABORTED"));
        ShowStatus(0, QStringLiteral("Cleared"));
    } else {
        setWindowTitle(captionTm + QStringLiteral("<no project active>"));
        ShowStatus(0, QStringLiteral("<Project not found>"));
        env.ProjectOpen = false;
        SetButtons(false);
        NotebookMain->setCurrentWidget(pageSplash);
    }
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// The recent list is indexed from 1 and the actions from 0: n = 1 puts mru[1] into mnuFileMRU[0]
// with the prefix "&1 ".
void TOutbridgeMainFrm::mnuFileClick()
{
    static const char *const prefixes[] = {"&1 ", "&2 ", "&3 ", "&4 ", "&5 "};
    const TMruList &mru = m_takeoffEnv.MRU;
    for (int n = TMruList::Count; n >= 1; --n)
        SetMRU(QLatin1String(prefixes[n - 1]), mru[n], mnuFileMRU[std::size_t(n - 1)]);
}

// An empty name hides its slot. The data holds the unescaped title, which mnuFileMRUClick reads
// back; the entry is enabled only when ProjectChoice finds that project, and stays grey without a
// project service.
void TOutbridgeMainFrm::SetMRU(const QString &prefix, const QString &name, QAction *item)
{
    const QString noProject = QStringLiteral("No Project");
    const QString title = name.isEmpty() ? noProject : name;
    // The title is shown as it is: an "&" in it is no accelerator.
    QString shown = title;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    item->setText(prefix + shown);
    item->setData(title);
    if (title != noProject) {
        item->setVisible(true);
        item->setEnabled(m_services.projects && m_services.projects->IsProjectHere(title));
    } else {
        item->setVisible(false);
    }
}

// The settings are saved before the switch, so the project shown now keeps its state in the
// settings file.
void TOutbridgeMainFrm::mnuFileMRUClick(QAction *item)
{
    saveSettings();
    // The caption without its three-character prefix, at most 100 characters.
    const QString name = item->data().toString().left(100);
    if (m_services.projects)
        m_services.projects->GetProject(name);
    DoOpen();
}

// The same project, compared without regard to case, is only brought to the front. A title that
// cannot be found while a project is open warns and keeps that project; with none open, DoOpen
// runs and openProject shows the missing-project warning.
void TOutbridgeMainFrm::OpenProjectTitled(const QString &title)
{
    const TTakeoffRec &env = m_takeoffEnv;
    if (env.ProjectOpen && env.ProjectName.compare(title, Qt::CaseInsensitive) == 0) {
        BringToFront();
        return;
    }
    if (!m_services.projects)
        return;
    saveSettings();
    m_services.projects->GetProject(title.left(100));
    const TOpenRec choice = m_services.projects->OpenRec();
    if (!choice.Found && env.ProjectOpen) {
        // The project shown stays: only the title asked for cannot be opened.
        const QString text = MissingProjectText(choice, env.DataPath);
        DebugLog(text);
        QMessageBox::warning(this, captionBase, text);
        return;
    }
    DoOpen();
}

// A cancelled dialog repaints the caption and status, because the settings save may have changed
// what panel 2 shows.
void TOutbridgeMainFrm::mnuFileOpenClick()
{
    saveSettings();
    const bool accepted = m_services.projects && m_services.projects->ShowOpenProjectDialog();
    if (accepted)
        DoOpen();
    else
        FormRepaint();
}

// Each help item is enabled only when HelpDocumentPath finds its PDF; this runs when the menu
// opens and on every activation.
void TOutbridgeMainFrm::mnuHelpClick()
{
    for (QAction *item : {mnuHelp1, mnuHelp2}) {
        const QString document = item->data().toString() + QStringLiteral(".pdf");
        item->setEnabled(!HelpDocumentPath(m_app.AppPath, document).isEmpty());
    }
}

// The document opens with its own folder as the working directory.
void TOutbridgeMainFrm::mnuHelp1Click(QAction *item)
{
    const QString document = item->data().toString() + QStringLiteral(".pdf");
    const QString path = HelpDocumentPath(m_app.AppPath, document);
    if (!path.isEmpty())
        OpenWithDesktop(this, path, QFileInfo(path).absolutePath());
    else
        QMessageBox::information(this, windowTitle(),
                                 QStringLiteral("File: ") + document + QStringLiteral("\r\nNot found"));
}

// Clears this run's export marks and every phase's Exported flag, then repaints the combo box. The
// emptied log is saved, and the settings file is rewritten so the cleared marks also stay cleared
// on the next start.
void TOutbridgeMainFrm::tbClearLogClick()
{
    TExportRec &exp = m_app.Export;
    exp.RecentPhases.clear();
    for (TPhaseRec &phase : exp.Phases)
        phase.Exported = false;
    ComboBoxPhases->update();

    MemoLog->clear();
    saveRunLog();

    try {
        RewriteSettingsFile(m_app, m_takeoffEnv);
    } catch (const Failure &failure) {
        reportFailure(tr("Saving the settings"), failure.message());
    }
}

// A failure is reported and not passed on, so callers such as the project switches carry on.
void TOutbridgeMainFrm::saveSettings()
{
    try {
        SaveSettings(m_app, m_takeoffEnv);
    } catch (const Failure &failure) {
        reportFailure(tr("Saving the settings"), failure.message());
    }
}

// The same text goes to the diagnostic log and to a warning box.
void TOutbridgeMainFrm::reportFailure(const QString &step, const QString &message)
{
    const QString text = step + QStringLiteral("\r\n") + message;
    DebugLog(text);
    QMessageBox::warning(this, captionBase, text);
}

QString TOutbridgeMainFrm::runLogFileName() const
{
    return RunLogFileName(m_app);
}

// The saved log ends with a line break and uses CRLF: "a\nb" is written as "a\r\nb\r\n".
// loadRunLog reverses both steps, so the text round-trips as "a\nb".
void TOutbridgeMainFrm::saveRunLog()
{
    QString text = MemoLog->toPlainText();
    if (!text.isEmpty())
        text.append(QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const QString fileName = runLogFileName();
    try {
        // A link planted at the log's name is refused rather than replaced or followed.
        RefuseLinkEntry(fileName);
    } catch (const Failure &failure) {
        reportFailure(tr("Saving the run log"), failure.message());
        return;
    }
    // Written beside the old log and put in its place only when complete: a full disk
    // leaves the earlier log as it was, and says so.
    QSaveFile file(fileName);
    QString reason;
    if (!file.open(QIODevice::WriteOnly)) {
        reason = file.errorString();
    } else if (IsLinkEntry(fileName)) {
        // Looked at again once open, as the save resolves the name at that moment.
        file.cancelWriting();
        try {
            RefuseLinkEntry(fileName);
        } catch (const Failure &failure) {
            reportFailure(tr("Saving the run log"), failure.message());
        }
        return;
    } else {
        // The user's alone, whatever the old log's permissions were.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        reason = writeFully(file, encodeAnsiOrUtf8(text));
    }
    // Only a complete write is committed; otherwise the temporary file is dropped and the old log
    // stays.
    if (reason.isEmpty() && !file.commit())
        reason = file.errorString();
    if (!reason.isEmpty()) {
        file.cancelWriting();
        reportFailure(tr("Saving the run log"), QDir::toNativeSeparators(fileName) + QStringLiteral(": ") + reason);
    }
}

// A log file that is missing or cannot be read leaves the memo as it is.
void TOutbridgeMainFrm::loadRunLog()
{
    QFile file(runLogFileName());
    if (!file.open(QIODevice::ReadOnly))
        return;
    QString text = decodeAnsiOrUtf8(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    MemoLog->setPlainText(text);
}

// Saving the settings, the window places and the log happens only when the close is accepted.
void TOutbridgeMainFrm::closeEvent(QCloseEvent *event)
{
    // Closing halfway through a project build would clear the tables under it: the work is
    // asked to stop instead, and the window closes at the next request.
    if (m_busy > 0 || m_cancelWork) {
        if (m_cancelWork)
            m_cancelWork();
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

// Runs in order: the settings (DoneAppRec is given a way to clear the working tables), the window
// places, then the run log. A settings failure is reported and does not stop the other two.
void TOutbridgeMainFrm::FormClose()
{
    try {
        std::function<void()> clearWorkingTables;
        if (m_tables)
            clearWorkingTables = [this] { m_tables->clear(); };
        DoneAppRec(m_app, m_takeoffEnv, clearWorkingTables);
    } catch (const Failure &failure) {
        reportFailure(tr("Saving the settings"), failure.message());
    }
    if (m_services.places)
        m_services.places->SavePlaces();
    if (m_app.SaveLog)
        saveRunLog();
}

// The session closes before the working folder is removed, and errors from it go only to the
// diagnostic log. The folder name is copied before the call, which receives m_app, so the log line
// still names it.
void TOutbridgeMainFrm::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    try {
        if (m_services.session)
            m_services.session->CloseSession();
    } catch (const std::exception &error) {
        // The program is ending: no box any more, but the diagnostic log keeps the reason.
        DebugLog(QStringLiteral("Closing the database session failed: ") + QString::fromLocal8Bit(error.what()));
    } catch (...) {
        DebugLog(QStringLiteral("Closing the database session failed: an error of unknown kind"));
    }
    const QString working = m_app.MyTemp;
    if (RemoveWorkingFolder(m_app))
        DebugLog(QStringLiteral("Flushed myTemp ") + working);
    DebugLog(QStringLiteral("----<<Form Destroy done."));
}

// FillPhaseNames, ComboBoxPhasesChange and the command handlers below hand their work to the phase
// view or the services, and do nothing when that piece is null.
void TOutbridgeMainFrm::FillPhaseNames()
{
    if (m_phases)
        m_phases->FillPhaseNames();
}

void TOutbridgeMainFrm::ComboBoxPhasesChange()
{
    if (m_phases)
        m_phases->ComboBoxPhasesChange();
}

void TOutbridgeMainFrm::mnuEditPrefClick()
{
    if (m_services.commands)
        m_services.commands->EditPreferences();
}

void TOutbridgeMainFrm::tbExportClick()
{
    if (m_services.commands)
        m_services.commands->ExportPhase();
}

void TOutbridgeMainFrm::tbCompareClick()
{
    if (m_services.commands)
        m_services.commands->CompareWithLastExport();
}
