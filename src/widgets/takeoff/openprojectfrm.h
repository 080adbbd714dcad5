#pragma once

#include "takeoff/projectlist.h"

#include <QDialog>
#include <QStringList>

class QColor;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;
class TMySortGrid;
class TakeoffState;

// Lets the user choose a project from Quantra's project list, sort the list by a
// click on a column title, find a title by typing it, and switch to another project
// space that Quantra recorded for the user. The choice goes into OpenRec. Without
// showing itself it also finds a project by its title (GetProject) and tells whether
// a title is listed (IsProjectHere).
class TOpenProjectFrm : public QDialog
{
    Q_OBJECT

public:
    TOpenProjectFrm(db::Session &session, TakeoffState &takeoff, QWidget *parent = nullptr);
    ~TOpenProjectFrm() override;

    // The chosen project: cleared at each showing, filled by Open (or a double click)
    // and by GetProject.
    TOpenRec OpenRec;

    db::Query &qryProjects() { return m_projects.qryProjects(); }

    void ClearOpenRec();
    // The grid's current row into OpenRec; Found only when the project's folder exists.
    void GetProjectData();
    // Finds the project titled title (whole title, any case) and takes it into OpenRec,
    // or clears OpenRec when it is not listed. When the list cannot be read, the error
    // is shown and logged and OpenRec keeps what it held.
    void GetProject(const QString &title);
    // Whether the project list holds title (whole title, any case); OpenRec untouched.
    // False, with the error shown and logged, when the list cannot be read.
    bool IsProjectHere(const QString &title);

    void FormActivate();
    void btnOkClick();
    void btnCancelClick();
    void dbGridProjectsDblClick();
    // A new project space typed (checked once the typing is done: Enter or leaving the box),
    // picked in cbDirPath or browsed to.
    void cbDirPathChange();
    void btnBrowseClick();
    // Cell colours of the list: black text; white on the highlight for the selected
    // row; a pale band on every fourth screen row (screenRow counted from 0 at the top).
    static void dbGridProjectsCalcCellColors(int screenRow, bool selected, QColor &font, QColor &background);

    // The list's order as the title clicks left it, "LONGNAME DESC, SHORTNAME ASC" (columns
    // of the list only), to be kept between runs.
    QString sortOrder();
    // Puts such an order back into the list's statement, with the arrow on its first column.
    // Items that are not a column of the list and a direction are left out.
    void setSortOrder(const QString &order);
    // The widths of the columns but the last, which fills the rest; and the same put back.
    QList<int> columnWidths() const;
    void setColumnWidths(const QList<int> &widths);
    // The title of the project to select when the dialog opens (the open project, or the
    // one open when the program last ended), when it is listed.
    QString preferredTitle;
    // The next showing selects no project at all (the one asked for cannot be opened, and
    // another must not take its place unnoticed).
    void selectNoProjectNextTime() { m_selectNone = true; }

    // The project spaces as read from the user's MRUList values PATH1 ... PATH4.
    QStringList TBPATHList;

    QWidget *pnlCombo1 = nullptr;
    QComboBox *cbDirPath = nullptr;
    QPushButton *btnAddPath = nullptr;
    // Chooses a project space from the file system.
    QPushButton *btnBrowse = nullptr;
    // Says that the data folder shown is not Quantra's (hidden otherwise).
    QLabel *lblNoDataFolder = nullptr;
    QWidget *pnlCombo2 = nullptr;
    QComboBox *wwDBLookupCombo1 = nullptr;
    QWidget *pnlUnder = nullptr;
    TMySortGrid *dbGridProjects = nullptr;
    QWidget *pnlButtons = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reportError(const QString &text);
    void fillLookup();
    void lookupEdited(const QString &text);
    void lookupActivated(int index);
    void selectRow(int row);
    void currentRowChanged(int row);

    db::Session &m_session;
    TakeoffState &m_takeoff;
    ProjectList m_projects;
    QString m_dirText;   // cbDirPath's text before the user's change
    QList<int> m_columnWidths;
    bool m_selectNone = false;
};
