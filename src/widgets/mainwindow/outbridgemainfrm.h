#pragma once

#include "widgets/mainwindow/mainfrmservices.h"
#include "widgets/mainwindow/phaseselector.h"
#include "widgets/mainwindow/projecttables.h"
#include "base/settings/apprec.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QWidget;
class ProductInfo;
class StatusThrottle;
class TAboutFrm;
class TGradientToolBar;
class TInboxListView;
class TSplashPanel;

// The program's main window: menus, toolbar, the splash and main pages, the run log, the inbox
// list and the status bar through which every long operation reports.
class TOutbridgeMainFrm : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int StatusPanelCount = 4;

    // Runs the creation steps (InitAppRec with these folders included, the session's FindDataPath
    // among them); the start-up sequence runs at the first activation. appRec, takeoffEnv and the
    // collaborators in services live as long as the window.
    TOutbridgeMainFrm(TAppRec &appRec, TTakeoffRec &takeoffEnv, const AppFolders &folders,
                      TMainFrmServices services, QWidget *parent = nullptr);
    ~TOutbridgeMainFrm() override;

    void setAboutFrm(TAboutFrm *about) { m_about = about; }
    // The working tables and the phase views the window drives; without them (nullptr) it opens
    // projects with no tables and shows no phases. Set before the first activation; they
    // outlive the window or are unset before they go.
    void setProjectTables(ProjectTables *tables) { m_tables = tables; }
    void setPhaseSelector(PhaseSelector *phases) { m_phases = phases; }

    // Panel 0 carries messages. Shows the text (when the panel exists), lets pending paints
    // run, and logs it.
    void ShowStatus(int panel, const QString &text);
    // For per-row texts of long loops: shown and logged at most about 20 times a second, the
    // first and the last row (row + 1 == rowCount) always.
    void ShowRowStatus(int panel, const QString &text, qint64 row, qint64 rowCount);
    QString statusText(int panel) const;

    void SetButtons(bool enabled);
    void FormRepaint();
    void DoNOP();
    void DoOpen();
    // Opens the project that is open now (or whose build just failed) once more, its working
    // tables rebuilt with new settings, on the phase the user is on.
    void ReopenProject();
    void SetMRU(const QString &prefix, const QString &name, QAction *item);
    // Opens the project of this title from the project list, as a recent-project item does;
    // the project open now is only brought to the front. A title not listed, or whose folder
    // is missing, is reported.
    void OpenProjectTitled(const QString &title);

    // Puts the window where the user left it (QWidget::saveGeometry); without one, or when it
    // does not restore, the window is fitted into the screen when it is first shown.
    void restorePlace(const QByteArray &geometry);

    // Long work running beside the window (a project's build, an export): the actions that
    // cannot run meanwhile are disabled and a Cancel button in the status bar calls cancel.
    void beginLongWork(std::function<void()> cancel);
    // The work's progress: the status text and the bar; a range without a total shows an
    // empty bar rather than a busy animation.
    void showWorkProgress(int minimum, int maximum, int position, const QString &status);
    void endLongWork();
    bool isWorking() const { return bool(m_cancelWork); }
    // A project is being opened or long work runs: no other project can be opened now.
    bool isBusy() const { return m_busy > 0 || bool(m_cancelWork); }
    // Runs work on a thread of its own and returns once it has ended, the window going on
    // meanwhile: it repaints, shows status, and offers Cancel (which calls cancel) when cancel
    // is given; what cannot run beside long work is disabled as for beginLongWork. tick (when
    // given) runs on the window's thread every 50 ms, for the work's progress.
    void runBeside(const QString &status, const std::function<void()> &work, std::function<void()> cancel = {},
                   const std::function<void()> &tick = {});

    // Shows the window in front of the others (a second start of the program asks for it).
    void BringToFront();

    // The first-activation start-up (once) and the inbox refresh (every time).
    void FormActivate();
    // The start-up has run to its end (the first project opened, or none).
    bool isStarted() const { return m_started; }

    // Delegated to the phase views, the preferences dialog and the export.
    void FillPhaseNames();
    void ComboBoxPhasesChange();
    void mnuEditPrefClick();
    void tbExportClick();
    void tbCompareClick();

    void mnuFileClick();
    void mnuFileMRUClick(QAction *item);
    void mnuFileOpenClick();
    void mnuHelpClick();
    void mnuHelp1Click(QAction *item);
    void tbClearLogClick();

    // The run log file "Outbridge.log" in the log folder (beside the executable when portable).
    QString runLogFileName() const;

    QProgressBar *pbStatus = nullptr;
    QPlainTextEdit *MemoLog = nullptr;
    QComboBox *ComboBoxPhases = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *tsItems = nullptr;
    QWidget *tsMaterials = nullptr;
    QWidget *tsLabor = nullptr;
    // Right-aligned text of the phase header ("Records=").
    void setHeaderCaption(const QString &text);

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate(const AppFolders &folders);
    void openProject(const TOpenRec &choice);
    // The window after an open that failed: no project, no phases, nothing to export.
    void showNoProject();
    void FormClose();
    void FormDestroy();
    void createMenus();
    void createToolBar();
    void createPages();
    void createStatusBar();
    void refreshInbox();
    void saveRunLog();
    void loadRunLog();
    void saveSettings();
    void reportFailure(const QString &step, const QString &message);
    void fillSplash(const ProductInfo &info);
    // Shrinks the window into the screen's free area when it is larger, and centres it.
    void fitToScreen();

    TAppRec &m_app;
    TTakeoffRec &m_takeoffEnv;
    TMainFrmServices m_services;
    ProjectTables *m_tables = nullptr;
    PhaseSelector *m_phases = nullptr;
    TAboutFrm *m_about = nullptr;
    bool m_firstActivation = true;
    bool m_placed = false;
    bool m_started = false;
    bool m_destroyed = false;
    int m_busy = 0;
    std::function<void()> m_cancelWork;
    QList<std::pair<QWidget *, bool>> m_lockedWidgets;
    QList<std::pair<QAction *, bool>> m_lockedActions;
    QPushButton *btnCancelWork = nullptr;
    std::unique_ptr<StatusThrottle> m_throttle;

    QMenu *mnuFile = nullptr;
    QMenu *mnuHelp = nullptr;
    QAction *mnuFileOpen = nullptr;
    std::array<QAction *, 5> mnuFileMRU{};
    QAction *mnuFileExport = nullptr;
    QAction *mnuFileExit = nullptr;
    QAction *mnuEditPref = nullptr;
    QAction *mnuHelp1 = nullptr;
    QAction *mnuHelp2 = nullptr;
    QAction *mnuHelpAbout = nullptr;

    TGradientToolBar *ToolBar = nullptr;
    QToolButton *tbExport = nullptr;
    QToolButton *tbCompare = nullptr;
    QToolButton *tbClearLog = nullptr;

    QStackedWidget *NotebookMain = nullptr;
    QWidget *pageSplash = nullptr;
    QWidget *pageMain = nullptr;
    TSplashPanel *SplashPanel1 = nullptr;
    QLabel *imgSplash = nullptr;
    QFrame *pnlHeader = nullptr;
    QLabel *pnlHeaderCaption = nullptr;
    QLabel *pnlFileHeader = nullptr;
    TInboxListView *Shell_ListView = nullptr;

    std::array<QLabel *, StatusPanelCount> m_panels{};
};
